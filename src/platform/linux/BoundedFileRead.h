#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace platform {

// Nothing stands at the path (a link that leads nowhere, a file where a folder of the path
// should be).
struct NoFile {
};

// Why what stands at the path could not be read, in the system's words or in words a person
// can act on ("not a regular file but a named pipe").
struct FileReadFailure {
    QString reason;
    // What stands at the path can never be read as a file of its kind: no regular file, a
    // file too large, a loop of links. Otherwise the system could not read it this time (too
    // many open files, no permission, a failing disk) and the file itself may well be good.
    bool inWhatStandsThere = false;
};

// Reads the regular file at `path`, through symbolic links, when it holds at most `limit`
// bytes. Never waits on what is no regular file (a named pipe with no writer, a device that
// never ends): that is refused before a byte is read, and so is a larger file.
std::variant<QByteArray, NoFile, FileReadFailure> readRegularFile(const QString& path, qint64 limit);

}  // namespace platform
