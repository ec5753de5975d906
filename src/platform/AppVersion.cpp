#include "platform/AppVersion.h"

#ifndef QUILLORNA_VERSION
#define QUILLORNA_VERSION ""
#endif
#ifndef QUILLORNA_BUILD_NUMBER
#define QUILLORNA_BUILD_NUMBER ""
#endif

namespace platform {
namespace {

std::optional<QString> presentOrNothing(const char* value)
{
    const QString text = QString::fromUtf8(value).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

const AppVersion& AppVersion::current()
{
    static const AppVersion version {presentOrNothing(QUILLORNA_VERSION), presentOrNothing(QUILLORNA_BUILD_NUMBER)};
    return version;
}

}  // namespace platform
