// Task bars group the program's windows under its desktop entry's icon when the entry's
// StartupWMClass is the class the windows carry.

#include "ProgramOnDesktop.h"

#include <QFile>

namespace e2e_test {
namespace {

QString desktopEntryValue(const QString& key)
{
    QFile entry(QStringLiteral(QUILLORNA_DATA_DIR "/quillorna.desktop.in"));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const QString prefix = key + u'=';
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
        }
    }
    return {};
}

using DesktopEntryProgramTest = ProgramOnDesktopTest;

TEST_F(DesktopEntryProgramTest, TheSettingsWindowCarriesTheEntrysWindowClass)
{
    const QString entryClass = desktopEntryValue(QStringLiteral("StartupWMClass"));
    ASSERT_FALSE(entryClass.isEmpty());
    writeReturningUser();
    // Without a tray, the settings window shows at start-up.
    startProgram();
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();
    EXPECT_EQ(session.activeWindowClass(), std::optional<QString>(entryClass));
}

}  // namespace
}  // namespace e2e_test
