/*
 * Gathers the shared microphone, settings and clock into the references an on-device engine is
 * built on.
 */
#include "engines/OnDeviceEngineShell.h"

#include "pipeline/AudioCaptureService.h"
#include "platform/Clock.h"
#include "settings/AppSettings.h"

namespace quillorna {

OnDeviceServices OnDeviceServices::ofThisSystem()
{
    return {AudioCaptureService::shared(), AppSettings::shared(), platform::Clock::system()};
}

}  // namespace quillorna
