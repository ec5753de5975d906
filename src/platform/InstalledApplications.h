#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// An application the desktop offers to start, from its XDG desktop entry.
struct InstalledApplication {
    // What its windows carry as WM_CLASS: the entry's StartupWMClass, else its desktop-file
    // id without ".desktop".
    QString identifier;
    QString name;

    bool operator==(const InstalledApplication&) const = default;
};

// The folders that hold desktop entries, most important first: $XDG_DATA_HOME/applications
// (~/.local/share when unset), then each of $XDG_DATA_DIRS (/usr/local/share:/usr/share
// when unset) with /applications.
QStringList applicationFolders();

// The applications of the desktop entries in `folders`, read afresh at each call. Of two
// files with one desktop-file id the one in the earlier folder wins; entries that are no
// application, that ask not to be shown, or that run in a terminal are left out. Sorted by
// name, case-insensitively.
QList<InstalledApplication> installedApplications(const QStringList& folders = applicationFolders());

// The name of the installed application with that identifier (compared as
// isSameApplication() does), if one is installed.
std::optional<QString> installedApplicationName(
    const QList<InstalledApplication>& applications, const QString& identifier);

}  // namespace platform
