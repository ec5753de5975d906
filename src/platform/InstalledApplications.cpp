/*
 * Builds the list of startable applications by scanning folders for desktop entry files. Each file
 * found gets an id from its path below the folder, is parsed into keys and values, and becomes an
 * application unless its keys rule it out. Folder order matters, since the first file with an id
 * shuts out later ones; only the finished list is ordered by name. Nothing is cached between
 * calls, and looking up a name works on a list the caller already holds.
 */
#include "platform/InstalledApplications.h"

#include "platform/RunningApplication.h"
#include "platform/XdgBaseFolders.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace platform {
namespace {

QStringList dataDirs()
{
    QString configured = qEnvironmentVariable("XDG_DATA_DIRS");
    // An unset variable and one set to nothing both get the default folders.
    if (configured.isEmpty()) {
        configured = QStringLiteral("/usr/local/share:/usr/share");
    }
    return configured.split(u':', Qt::SkipEmptyParts);
}

// The escapes a desktop entry's string values may hold.
QString unescaped(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is; this check
        // also keeps the ++i below inside the string.
        if (value.at(i) != u'\\' || i + 1 == value.size()) {
            result.append(value.at(i));
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's':
            result.append(u' ');
            break;
        case 'n':
            result.append(u'\n');
            break;
        case 't':
            result.append(u'\t');
            break;
        case 'r':
            result.append(u'\r');
            break;
        default:
            // A doubled backslash becomes a single one here, and an unknown escape loses its
            // backslash but keeps its character.
            result.append(value.at(i));
            break;
        }
    }
    return result;
}

// The keys of the file's [Desktop Entry] group; localized keys ("Name[de]") are kept apart
// from the plain ones and not used.
QHash<QString, QString> desktopEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // An unreadable file looks like one without keys, which the check of Type later rejects.
        return keys;
    }
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // Set anew at each group header, so the keys of groups that follow the main one, such
            // as those of extra actions, are skipped.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Drops lines without an equals sign (-1) and lines with nothing before it (0).
        if (!inEntry || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        // The first of two equal keys wins. The whole text before the equals sign is the key, so
        // "Name[de]" never takes the place of "Name".
        if (!keys.contains(key)) {
            keys.insert(key, unescaped(line.mid(equals + 1).trimmed()));
        }
    }
    return keys;
}

std::optional<InstalledApplication> applicationOfEntry(const QString& path, const QString& desktopFileId)
{
    const QHash<QString, QString> entry = desktopEntry(path);
    // A terminal program's windows belong to the terminal it runs in: no rule could name it.
    if (entry.value(QStringLiteral("Type")) != u"Application" || entry.value(QStringLiteral("NoDisplay")) == u"true"
        || entry.value(QStringLiteral("Hidden")) == u"true" || entry.value(QStringLiteral("Terminal")) == u"true") {
        return std::nullopt;
    }
    InstalledApplication application;
    application.identifier = entry.value(QStringLiteral("StartupWMClass"));
    if (application.identifier.isEmpty()) {
        // sizeof counts the terminating null, so 9 - 1 = 8 characters go: "editor.desktop" becomes
        // "editor". The id always ends this way because the scan only takes files matching
        // *.desktop.
        application.identifier = desktopFileId.chopped(qsizetype(sizeof(".desktop") - 1));
    }
    application.name = entry.value(QStringLiteral("Name"));
    if (application.name.isEmpty()) {
        application.name = application.identifier;
    }
    return application;
}

}  // namespace

QStringList applicationFolders()
{
    QStringList folders {xdgDataHome() + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs()) {
        folders.append(dir + QStringLiteral("/applications"));
    }
    return folders;
}

QList<InstalledApplication> installedApplications(const QStringList& folders)
{
    QList<InstalledApplication> applications;
    QSet<QString> seenIds;
    for (const QString& folder : folders) {
        const QDir root(folder);
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext()) {
            paths.append(files.next());
        }
        // Directory order is the file system's; sorting keeps the outcome the same everywhere.
        paths.sort();
        for (const QString& path : paths) {
            // A file in a subfolder has the folder names joined by "-" in its id.
            const QString desktopFileId = root.relativeFilePath(path).replace(u'/', u'-');
            // Two files of one folder can share an id as well: "a-b.desktop" and "a/b.desktop" do,
            // and the first wins because "-" sorts before "/".
            if (seenIds.contains(desktopFileId)) {
                continue;
            }
            // Noted before the entry is parsed, so a file that yields no application still claims
            // its id: an entry with Hidden=true in the user's folder removes the system-wide one
            // of the same id.
            seenIds.insert(desktopFileId);
            if (auto application = applicationOfEntry(path, desktopFileId)) {
                applications.append(*application);
            }
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so applications whose names compare equal stay in the order of their folders and
    // paths.
    std::stable_sort(
        applications.begin(), applications.end(), [&](const InstalledApplication& a, const InstalledApplication& b) {
            return collator.compare(a.name, b.name) < 0;
        });
    return applications;
}

std::optional<QString> installedApplicationName(
    const QList<InstalledApplication>& applications, const QString& identifier)
{
    // Several entries may share an identifier; the first in the order of the given list supplies
    // the name.
    const auto found = std::find_if(applications.cbegin(), applications.cend(),
        [&](const InstalledApplication& application) { return isSameApplication(application.identifier, identifier); });
    return found == applications.cend() ? std::nullopt : std::optional<QString>(found->name);
}

}  // namespace platform
