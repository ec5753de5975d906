#include "platform/linux/FileReplacement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A temporary file is hidden, carries the program's name and ends in mkstemp's six
// characters: ".settings.json.quillorna-write-Ab3xYz". No person names a copy so, and no
// other program makes one.
constexpr auto temporaryMiddle = ".quillorna-write-";
constexpr auto temporaryRandom = "XXXXXX";
// A write takes milliseconds; a temporary file this old belongs to no write under way.
constexpr qint64 abandonedAfterSeconds = 60;
// As many links as the system itself follows before it gives up (ELOOP).
constexpr int maxLinksFollowed = 40;

QString systemError(const QString& what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

QString temporaryPrefix(const QFileInfo& file)
{
    return file.absoluteDir().filePath(QStringLiteral(".") + file.fileName() + QLatin1String(temporaryMiddle));
}

// Hands every byte to `calls.write`, again after a short count, until all are written or
// the system says why not. A write that takes nothing without an error is a full disk too.
std::optional<QString> writeAll(int descriptor, const QByteArray& contents, const FileWriteCalls& calls)
{
    const char* next = contents.constData();
    size_t left = static_cast<size_t>(contents.size());
    while (left > 0) {
        const ssize_t written = calls.write(descriptor, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return systemError(QStringLiteral("writing failed"), errno);
        }
        if (written == 0) {
            return systemError(QStringLiteral("writing failed"), ENOSPC);
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return std::nullopt;
}

// Makes a rename in `folder` last across a power cut; a folder that cannot be synced (some
// network file systems) is no failure of the replacement itself.
void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

void removeAbandonedTemporaryFiles(const QFileInfo& file)
{
    const QRegularExpression temporaryName(
        QStringLiteral("^\\.%1%2[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(file.fileName()), QRegularExpression::escape(temporaryMiddle)));
    const QDir folder = file.absoluteDir();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!temporaryName.match(name).hasMatch()) {
            continue;
        }
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat status = {};
        if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode)
            && now - status.st_mtime >= abandonedAfterSeconds) {
            ::unlink(path.constData());
        }
    }
}

}  // namespace

std::optional<QString> writeNewFile(const QString& path, const QByteArray& contents, const FileWriteCalls& calls)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    // Never opens what stands there already, a link included.
    const int descriptor
        = ::open(encodedPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        return systemError(QStringLiteral("creating %1 failed").arg(path), errno);
    }
    std::optional<QString> failure = writeAll(descriptor, contents, calls);
    if (!failure && calls.sync(descriptor) != 0) {
        failure = systemError(QStringLiteral("syncing failed"), errno);
    }
    if (calls.close(descriptor) != 0 && !failure) {
        failure = systemError(QStringLiteral("closing failed"), errno);
    }
    if (failure) {
        // Only the file made here goes: a copy that is not whole is no copy.
        ::unlink(encodedPath.constData());
        return failure;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return std::nullopt;
}

FileWriteCalls FileWriteCalls::system()
{
    return {
        [](int descriptor, const char* bytes, size_t count) { return ::write(descriptor, bytes, count); },
        [](int descriptor) { return ::fsync(descriptor); },
        [](int descriptor) { return ::close(descriptor); },
    };
}

QString replacedFilePath(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int followed = 0; followed < maxLinksFollowed; ++followed) {
        const QFileInfo link(current);
        if (!link.isSymLink()) {
            return current;
        }
        char buffer[4096];
        const ssize_t length = ::readlink(QFile::encodeName(current).constData(), buffer, sizeof buffer);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
            return current;
        }
        const QString next = QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
        current = QDir::cleanPath(link.absoluteDir().absoluteFilePath(next));
    }
    return current;
}

std::optional<QString> replaceFile(const QString& path, const QByteArray& contents, const FileWriteCalls& calls)
{
    const QString target = replacedFilePath(path);
    QByteArray temporaryPath = QFile::encodeName(temporaryPrefix(QFileInfo(target))) + temporaryRandom;
    const int descriptor = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return systemError(QStringLiteral("a temporary file could not be made"), errno);
    }
    std::optional<QString> failure = writeAll(descriptor, contents, calls);
    if (!failure && calls.sync(descriptor) != 0) {
        failure = systemError(QStringLiteral("syncing to the disk failed"), errno);
    }
    // A failed close can be the first word of a write the disk lost; it is checked even
    // after another failure so that the descriptor is never left open.
    if (calls.close(descriptor) != 0 && !failure) {
        failure = systemError(QStringLiteral("closing failed"), errno);
    }
    if (!failure && ::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) != 0) {
        failure = systemError(QStringLiteral("the file could not be replaced"), errno);
    }
    if (failure) {
        ::unlink(temporaryPath.constData());
        return failure;
    }
    syncFolder(QFileInfo(target).absolutePath());
    return std::nullopt;
}

void removeInterruptedReplacements(const QString& path)
{
    const QFileInfo file(path);
    removeAbandonedTemporaryFiles(file);
    const QFileInfo target(replacedFilePath(path));
    if (target.absoluteFilePath() != file.absoluteFilePath()) {
        removeAbandonedTemporaryFiles(target);
    }
}

}  // namespace platform
