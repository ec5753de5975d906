#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

#include <sys/types.h>

namespace platform {

// The system calls a file replacement makes once the temporary file is open; tests stand a
// disk that fills up, or one that loses what it was given, in for the real one.
struct FileWriteCalls {
    std::function<ssize_t(int descriptor, const char* bytes, size_t count)> write;
    std::function<int(int descriptor)> sync;
    std::function<int(int descriptor)> close;

    // The real system calls.
    static FileWriteCalls system();
};

// Makes the file `path`, which must not exist yet (a link there counts), readable and
// writable by its owner only, with every byte of `contents` on the disk. A write that falls
// short, or a sync or close that fails, removes the file again; the reason is returned.
std::optional<QString> writeNewFile(const QString& path, const QByteArray& contents, const FileWriteCalls& calls);

// Replaces the file at `path` with `contents` in one step: a temporary file beside it, only
// its owner may read or write it, gets every byte and reaches the disk before it is renamed over the
// old file, whose permissions it takes over. When `path` is a symbolic link (a settings file
// kept in a dotfiles folder), the file it leads to is replaced the same way and the link
// stays. A write that falls short (a full disk), a sync or a close that fails, or a rename
// that fails leaves the old file exactly as it was and no temporary file behind; the reason
// is returned, in the system's words.
std::optional<QString> replaceFile(const QString& path, const QByteArray& contents, const FileWriteCalls& calls);

// Why there is no place where a file at a path could be replaced, in the system's words.
struct NoReplacedFile {
    QString reason;
};

// The file a replacement of `path` writes: `path` itself, or where its symbolic links lead,
// found as the system finds it when it opens `path`: each link's text is read from the real
// folder the link stands in, so a ".." in it leaves that folder even when the way to it went
// through a linked folder. A link that leads to nothing yet leads to the file a write makes;
// a folder on the way that is missing, or a loop of links, leaves no place.
std::variant<QString, NoReplacedFile> replacedFilePath(const QString& path);

// Removes the temporary files a replacement of `path` left behind when the process was
// killed in the middle of one: regular files named as only a replacement names them, and
// only those a minute old or older, so that a write under way in another copy of the
// program (another session in the same home folder) keeps its file.
void removeInterruptedReplacements(const QString& path);

}  // namespace platform
