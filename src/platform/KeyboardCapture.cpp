/*
 * Counts recordings instead of keeping a flag, so that overlapping ones stay active until the last
 * Subscription ends.
 */
#include "platform/KeyboardCapture.h"

namespace platform::shortcutRecording {
namespace {

int activeRecordings = 0;

}  // namespace

Subscription begin()
{
    ++activeRecordings;
    return Subscription([] { --activeRecordings; });
}

bool isActive()
{
    return activeRecordings > 0;
}

}  // namespace platform::shortcutRecording
