#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace testing_support {

// Sets the modification time of `path` and of everything below it to `age` ago, as if
// nothing had been written there since; links themselves, not what they lead to.
inline bool ageTree(const QString& path, std::chrono::seconds age)
{
    const timespec when {std::time(nullptr) - static_cast<std::time_t>(age.count()), 0};
    const timespec times[2] {when, when};
    QStringList paths;
    QDirIterator below(
        path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (below.hasNext()) {
        paths.append(below.next());
    }
    // The folder last: what is set below it does not touch it, but stays in order anyway.
    paths.append(path);
    bool aged = true;
    for (const QString& each : paths) {
        aged = ::utimensat(AT_FDCWD, QFile::encodeName(each).constData(), times, AT_SYMLINK_NOFOLLOW) == 0 && aged;
    }
    return aged;
}

}  // namespace testing_support
