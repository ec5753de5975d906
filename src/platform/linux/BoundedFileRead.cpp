#include "platform/linux/BoundedFileRead.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a named pipe");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    return QStringLiteral("of an unknown kind");
}

}  // namespace

std::variant<QByteArray, NoFile, FileReadFailure> readRegularFile(const QString& path, qint64 limit)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // A file where a folder of the path should be: no settings file can stand there either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return NoFile {};
        }
        // A loop of links, or a socket or a device with nothing behind it, stands there for
        // good; every other refusal says something of this moment or of this user.
        const bool inWhatStandsThere = errno == ELOOP || errno == ENXIO || errno == ENODEV;
        return FileReadFailure {systemError(errno), inWhatStandsThere};
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer {descriptor};

    struct stat status = {};
    if (::fstat(descriptor, &status) != 0) {
        return FileReadFailure {systemError(errno)};
    }
    if (!S_ISREG(status.st_mode)) {
        return FileReadFailure {QStringLiteral("not a regular file but %1").arg(kindOf(status.st_mode)), true};
    }
    const QString tooLarge = QStringLiteral("larger than %1 MiB").arg(limit / (1024 * 1024));
    if (status.st_size > limit) {
        return FileReadFailure {tooLarge, true};
    }
    // The size may change while it is read (another program writing): at most one byte more
    // than the limit is ever taken.
    QByteArray contents;
    contents.resize(static_cast<qsizetype>(status.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            if (filled > limit) {
                return FileReadFailure {tooLarge, true};
            }
            contents.resize(std::min<qsizetype>(contents.size() * 2 + 4096, limit + 1));
        }
        const ssize_t count
            = ::read(descriptor, contents.data() + filled, static_cast<size_t>(contents.size() - filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return FileReadFailure {systemError(errno)};
        }
        if (count == 0) {
            break;
        }
        filled += count;
    }
    if (filled > limit) {
        return FileReadFailure {tooLarge, true};
    }
    contents.truncate(filled);
    return contents;
}

}  // namespace platform
