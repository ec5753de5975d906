#include "platform/linux/FileReplacement.h"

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

// mkstemp's six characters after the file's own name: "settings.json.Ab3xYz".
constexpr auto temporarySuffix = ".XXXXXX";

QString systemError(const QString& what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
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

}  // namespace

FileWriteCalls FileWriteCalls::system()
{
    return {
        [](int descriptor, const char* bytes, size_t count) { return ::write(descriptor, bytes, count); },
        [](int descriptor) { return ::fsync(descriptor); },
        [](int descriptor) { return ::close(descriptor); },
    };
}

std::optional<QString> replaceFile(const QString& path, const QByteArray& contents, const FileWriteCalls& calls)
{
    QByteArray temporaryPath = QFile::encodeName(path) + temporarySuffix;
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
    if (!failure && ::rename(temporaryPath.constData(), QFile::encodeName(path).constData()) != 0) {
        failure = systemError(QStringLiteral("the file could not be replaced"), errno);
    }
    if (failure) {
        ::unlink(temporaryPath.constData());
        return failure;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return std::nullopt;
}

void removeInterruptedReplacements(const QString& path)
{
    const QFileInfo file(path);
    // Six characters drawn from letters of both cases and digits; a name of six lower-case
    // letters ("settings.json.backup") is more likely a copy a person made, and stays.
    const QRegularExpression temporaryName(
        QStringLiteral("^%1\\.(?![a-z]{6}$)[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(file.fileName())));
    const QDir folder = file.absoluteDir();
    for (const QString& name : folder.entryList({file.fileName() + QStringLiteral(".??????")},
             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (temporaryName.match(name).hasMatch()) {
            QFile::remove(folder.filePath(name));
        }
    }
}

}  // namespace platform
