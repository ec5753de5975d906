#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace platform {
struct InstalledApplication;
struct RunningApplication;
}  // namespace platform

namespace quillorna {

// An application as the profile pages name it.
struct KnownApplication {
    QString name;
    QString bundleIdentifier;
};

// The chat, mail, browser and editor applications the profile pages always offer, by the
// class of their windows on Linux.
const QList<KnownApplication>& knownApplications();

// The table's name for the identifier, if it is one of the known applications (whatever
// its case).
std::optional<QString> knownApplicationName(const QString& bundleIdentifier);

// A running application's name: its installed entry's name, else the name the desktop
// reports, else its identifier.
QString runningApplicationName(
    const platform::RunningApplication& application, const QList<platform::InstalledApplication>& installed);

}  // namespace quillorna
