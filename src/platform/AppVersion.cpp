/*
 * Turns the two build macros into optional texts on the first call of current(); later calls
 * return the same object.
 */
#include "platform/AppVersion.h"

#ifndef QUILLORNA_VERSION
#define QUILLORNA_VERSION ""
#endif
#ifndef QUILLORNA_BUILD_NUMBER
#define QUILLORNA_BUILD_NUMBER ""
#endif

namespace platform {
namespace {

// Text that is blank after trimming counts as absent, so withBuildNumber() shows "?" for a blank
// version and leaves a blank build number out.
std::optional<QString> presentOrNothing(const char* value)
{
    const QString text = QString::fromUtf8(value).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

QString AppVersion::withBuildNumber() const
{
    const QString version = shortVersion.value_or(QStringLiteral("?"));
    return buildNumber ? QStringLiteral("%1 (Build %2)").arg(version, *buildNumber) : version;
}

const AppVersion& AppVersion::current()
{
    static const AppVersion version {presentOrNothing(QUILLORNA_VERSION), presentOrNothing(QUILLORNA_BUILD_NUMBER)};
    return version;
}

}  // namespace platform
