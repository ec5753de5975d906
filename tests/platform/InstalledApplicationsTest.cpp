// The catalogue of installed applications over XDG desktop entries.

#include "platform/InstalledApplications.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::InstalledApplication;

// Each test gets its own temporary tree, in which a name such as "home" or "system" stands for one
// data directory with an applications folder inside. QTemporaryDir deletes the tree with the
// fixture, so entries of one test can't leak into the next.
class InstalledApplicationsTest : public ::testing::Test
{
protected:
    // Builds the path without creating anything, so a name that was never written to, like
    // "missing" below, stands for a folder that does not exist.
    QString folder(const QString& name) const { return root.path() + u'/' + name + QStringLiteral("/applications"); }

    void write(const QString& folderName, const QString& relativePath, const QByteArray& contents) const
    {
        const QString path = folder(folderName) + u'/' + relativePath;
        // QFile creates no directories, and the relative path may hold a subfolder of its own, as
        // "kde/konsole.desktop" does.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failed assertion leaves this helper but not the calling test, which goes on without
        // the entry. The file is closed and flushed when it goes out of scope, so the entry is
        // complete on disk before the catalogue reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QTemporaryDir root;
};

TEST_F(InstalledApplicationsTest, ReadsApplicationsWithTheirWindowClassOrDesktopFileId)
{
    // Both folders hold editor.desktop. The home folder is passed first, so its entry wins, and
    // StartupWMClass gives the identifier "Editor" in place of the file name.
    write("home", "editor.desktop", "[Desktop Entry]\nType=Application\nName=Home Editor\nStartupWMClass=Editor\n");
    write("system", "editor.desktop", "[Desktop Entry]\nType=Application\nName=System Editor\n");
    // The name comes from the plain Name key of the main group: neither the German one nor the one
    // of the action group after it may replace "Viewer".
    write("system", "org.example.Viewer.desktop",
        "# comment\n[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\n\n[Desktop Action New]\n"
        "Name=New Window\n");
    // An entry in a subfolder is identified by its relative path with the slash turned into a
    // dash, here "kde-konsole".
    write("system", "kde/konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\n");
    write("system", "hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n");
    write("system", "removed.desktop", "[Desktop Entry]\nType=Application\nName=Removed\nHidden=true\n");
    write("system", "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    write("system", "broken.desktop", "\xff\xfe not an entry at all");
    write("system", "notes.txt", "[Desktop Entry]\nType=Application\nName=Not a desktop file\n");
    // A hidden entry still takes its identifier: it removes the system entry of the same name too,
    // so "Masked System" must not turn up.
    write("home", "masked.desktop", "[Desktop Entry]\nType=Application\nName=Masked\nHidden=true\n");
    write("system", "masked.desktop", "[Desktop Entry]\nType=Application\nName=Masked System\n");
    write("system", "escaped.desktop", "[Desktop Entry]\nType=Application\nName=Tab\\sand\\\\slash\n");
    // Its windows belong to the terminal it runs in.
    write("system", "htop.desktop", "[Desktop Entry]\nType=Application\nName=Htop\nTerminal=true\n");
    write("system", "graphical.desktop", "[Desktop Entry]\nType=Application\nName=Graphical\nTerminal=false\n");

    // The order of the folders is their precedence, while the result is ordered by application
    // name, from "Graphical" to "Viewer". The folder that does not exist adds nothing and stops
    // nothing.
    const QList<InstalledApplication> found
        = platform::installedApplications({folder("home"), folder("missing"), folder("system")});
    EXPECT_EQ(found,
        (QList<InstalledApplication> {{"graphical", "Graphical"}, {"Editor", "Home Editor"}, {"kde-konsole", "Konsole"},
            {"escaped", "Tab and\\slash"}, {"org.example.Viewer", "Viewer"}}));
    EXPECT_EQ(platform::installedApplicationName(found, QStringLiteral("kde-konsole")), QStringLiteral("Konsole"));
    EXPECT_EQ(platform::installedApplicationName(found, QStringLiteral("Kde-konsole")), QStringLiteral("Konsole"))
        << "a window class may differ in case from its desktop file";
    // Apart from case the whole identifier must match; the part after the dash is not enough.
    EXPECT_EQ(platform::installedApplicationName(found, QStringLiteral("konsole")), std::nullopt);
}

TEST_F(InstalledApplicationsTest, TheFoldersFollowTheXdgVariables)
{
    // The environment belongs to the whole test process, so both variables are kept here and put
    // back at the end for the tests that run later.
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", "/data/home");
    qputenv("XDG_DATA_DIRS", "/one:/two");
    EXPECT_EQ(platform::applicationFolders(),
        (QStringList {"/data/home/applications", "/one/applications", "/two/applications"}));
    // Without the variable the two standard system folders are searched, still after the home
    // folder.
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(platform::applicationFolders(),
        (QStringList {"/data/home/applications", "/usr/local/share/applications", "/usr/share/applications"}));
    qputenv("XDG_DATA_HOME", savedHome);
    if (!savedDirs.isEmpty()) {
        qputenv("XDG_DATA_DIRS", savedDirs);
    }
}

}  // namespace
