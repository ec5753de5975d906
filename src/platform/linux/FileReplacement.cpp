#include "platform/linux/FileReplacement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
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

// Writes `contents` whole, syncs them to the disk and closes the descriptor. A failed close
// can be the first word of a write the disk lost; it is checked even after another failure
// so that the descriptor is never left open.
std::optional<QString> writeSyncAndClose(int descriptor, const QByteArray& contents, const FileWriteCalls& calls)
{
    std::optional<QString> failure = writeAll(descriptor, contents, calls);
    if (!failure && calls.sync(descriptor) != 0) {
        failure = systemError(QStringLiteral("syncing to the disk failed"), errno);
    }
    if (calls.close(descriptor) != 0 && !failure) {
        failure = systemError(QStringLiteral("closing failed"), errno);
    }
    return failure;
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

// The new file may be read by whom the old one could (a settings file in a dotfiles folder
// that other accounts read); a file made new stays its owner's alone. A file system without
// permissions (a FAT stick) refuses the change, which is no reason to lose the write.
void keepPermissionsOf(const QString& replaced, int descriptor)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(replaced).constData(), &status) == 0 && S_ISREG(status.st_mode)) {
        ::fchmod(descriptor, status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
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
    if (std::optional<QString> failure = writeSyncAndClose(descriptor, contents, calls)) {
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

std::variant<QString, NoReplacedFile> replacedFilePath(const QString& path)
{
    // Not cleaned: a ".." after a linked folder is for the system to follow, not for the text.
    QString current = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    for (int followed = 0;; ++followed) {
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        const QString folderAsWritten = slash == 0 ? QStringLiteral("/") : current.left(slash);
        const std::unique_ptr<char, decltype(&::free)> realFolder(
            ::realpath(QFile::encodeName(folderAsWritten).constData(), nullptr), &::free);
        if (!realFolder) {
            return NoReplacedFile {systemError(folderAsWritten, errno)};
        }
        const QString folder = QFile::decodeName(realFolder.get());
        const QString place
            = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + current.mid(slash + 1);
        const QByteArray encodedPlace = QFile::encodeName(place);
        struct stat status = {};
        if (::lstat(encodedPlace.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return place;
        }
        if (followed == maxLinksFollowed) {
            return NoReplacedFile {systemError(place, ELOOP)};
        }
        char text[PATH_MAX];
        const ssize_t length = ::readlink(encodedPlace.constData(), text, sizeof text);
        if (length < 0) {
            return NoReplacedFile {systemError(place, errno)};
        }
        if (length == 0 || static_cast<size_t>(length) >= sizeof text) {
            return NoReplacedFile {systemError(place, length == 0 ? ENOENT : ENAMETOOLONG)};
        }
        const QString next = QFile::decodeName(QByteArray(text, static_cast<qsizetype>(length)));
        current = QDir::isAbsolutePath(next) ? next : folder + QLatin1Char('/') + next;
    }
}

std::optional<QString> replaceFile(const QString& path, const QByteArray& contents, const FileWriteCalls& calls)
{
    const auto resolved = replacedFilePath(path);
    if (const auto* none = std::get_if<NoReplacedFile>(&resolved)) {
        return none->reason;
    }
    const QString target = std::get<QString>(resolved);
    QByteArray temporaryPath = QFile::encodeName(temporaryPrefix(QFileInfo(target))) + temporaryRandom;
    const int descriptor = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return systemError(QStringLiteral("a temporary file could not be made"), errno);
    }
    keepPermissionsOf(target, descriptor);
    std::optional<QString> failure = writeSyncAndClose(descriptor, contents, calls);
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
    // Beside the path too: a write made before it became a link left its file there.
    const QFileInfo file(path);
    removeAbandonedTemporaryFiles(file);
    const auto resolved = replacedFilePath(path);
    if (const auto* target = std::get_if<QString>(&resolved)) {
        if (QFileInfo(*target).absolutePath() != QDir(file.absolutePath()).canonicalPath()) {
            removeAbandonedTemporaryFiles(QFileInfo(*target));
        }
    }
}

}  // namespace platform
