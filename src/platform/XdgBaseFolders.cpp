/*
 * Looks up the user's base folders in the environment anew on each call. The fallback is joined to
 * the home folder as plain text, so it must begin with a slash.
 */
#include "platform/XdgBaseFolders.h"

#include <QDir>

namespace platform {
namespace {

QString variableOrUnderHome(const char* variable, const QString& homeRelative)
{
    const QString configured = qEnvironmentVariable(variable);
    return configured.isEmpty() ? QDir::homePath() + homeRelative : configured;
}

}  // namespace

QString xdgDataHome()
{
    return variableOrUnderHome("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString xdgConfigHome()
{
    return variableOrUnderHome("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

}  // namespace platform
