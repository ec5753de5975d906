#pragma once

#include <QDir>
#include <QString>

namespace testing_support {

// Where the pictures of windows go, for a person to look at: build/screenshots of the
// source tree.
inline QString screenshotPath(const QString& name)
{
    const QString folder
        = qEnvironmentVariable("QUILLORNA_SOURCE_DIR", QDir::currentPath()) + QStringLiteral("/build/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

}  // namespace testing_support
