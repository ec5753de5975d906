// The whole program in a desktop with a tray: the icon embeds, its menu opens at a click
// and acts on its keys, a second launch brings the settings window to the front, a quit
// goes through while this version's news are shown, and a desktop without a tray gets the
// settings window with the menu instead, and the icon once a tray comes.

#include "ProgramOnDesktop.h"
#include "support/PrivatePulseServer.h"
#include "support/Screenshots.h"
#include "support/TargetWindow.h"

#include <QPixmap>

#include <utility>

namespace e2e_test {
namespace {

using testing_support::PrivatePulseServer;
using testing_support::saveScreenshot;
using testing_support::TargetWindow;

const QString lastDictation = QStringLiteral("hello from the tray");
const QString engineLine = QStringLiteral("[Quillorna][engine] profile=Default");

class TrayProgramTest : public ProgramOnDesktopTest
{
protected:
    void SetUp() override
    {
        ProgramOnDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || !startsWithTray()) {
            return;
        }
        if (!session.startTrayHost()) {
            if (session.isProgramMissing()) {
                GTEST_SKIP() << session.unavailableReason().toStdString();
            }
            FAIL() << session.unavailableReason().toStdString();
        }
    }

    virtual bool startsWithTray() const { return true; }

    // The tray icon once it is embedded and has come to rest: a tray that fits its width to
    // its icons moves to its edge when one more arrives, which on a loaded machine can be
    // well after the icon got its size.
    std::optional<QRect> waitForTrayIcon()
    {
        std::optional<QRect> icon;
        std::optional<QRect> previous;
        const bool atRest = waitFor([&] {
            previous = std::exchange(icon, session.embeddedWindowGeometry(QStringLiteral("Quillorna")));
            if (icon && icon->width() > 1 && icon == previous) {
                return true;
            }
            QTest::qWait(250);
            return false;
        });
        return atRest ? icon : std::nullopt;
    }

    QStringList visibleWindows()
    {
        QString output;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                    QStringLiteral("quillorna")},
            &output);
        return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Clicks the icon as a user does and waits until the menu shows; its geometry.
    std::optional<QRect> openMenu(const QRect& icon)
    {
        const QStringList before = visibleWindows();
        QString menuWindow;
        const auto menuShown = [&] {
            for (const QString& window : visibleWindows()) {
                if (!before.contains(window)) {
                    menuWindow = window;
                    return true;
                }
            }
            return false;
        };
        // A click that lands while the freshly embedded icon is still being set up goes
        // nowhere; a user clicks again.
        bool shown = false;
        for (int click = 0; click < 5 && !shown; ++click) {
            // Where the icon is now: the tray lays its icons out anew as they come and go.
            const QPoint target = session.embeddedWindowGeometry(QStringLiteral("Quillorna")).value_or(icon).center();
            // Without --sync: it waits for a movement that never comes when the pointer is
            // already there.
            xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
                QStringLiteral("click"), QStringLiteral("1")});
            shown = waitFor(menuShown, 5s);
        }
        if (!shown) {
            QString pointer;
            xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &pointer);
            const std::optional<QRect> iconNow = session.embeddedWindowGeometry(QStringLiteral("Quillorna"));
            const auto text = [](const QRect& rect) {
                return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
            };
            ADD_FAILURE() << "no menu after clicks on the icon at " << text(icon).toStdString()
                          << "; the icon is now at " << text(iconNow.value_or(QRect())).toStdString()
                          << "; the pointer: " << pointer.simplified().toStdString();
            return std::nullopt;
        }
        QString geometry;
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), menuWindow}, &geometry);
        QRect rect;
        for (const QString& line : geometry.split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X="))) {
                rect.moveLeft(value.toInt());
            } else if (line.startsWith(QLatin1String("Y="))) {
                rect.moveTop(value.toInt());
            } else if (line.startsWith(QLatin1String("WIDTH="))) {
                rect.setWidth(value.toInt());
            } else if (line.startsWith(QLatin1String("HEIGHT="))) {
                rect.setHeight(value.toInt());
            }
        }
        // The first paint lands on one of the next turns.
        QTest::qWait(300);
        m_menuWindow = menuWindow;
        return rect;
    }

    bool menuIsClosed()
    {
        return waitFor([&] { return !visibleWindows().contains(m_menuWindow); });
    }

    bool pressKeys(const QString& keys) { return xdotool({QStringLiteral("key"), keys}); }

    // The menu with the icon above it, as the user sees it.
    void saveMenuPicture(const QRect& icon, const QRect& menu, const QString& name)
    {
        const QImage screen = session.grabScreen();
        ASSERT_FALSE(screen.isNull());
        const QRect area = menu.united(icon).adjusted(-24, -4, 8, 24).intersected(screen.rect());
        EXPECT_TRUE(saveScreenshot(QPixmap::fromImage(screen.copy(area)), name));
    }

    // The icon in the tray, enlarged enough to judge.
    void saveIconPicture(const QRect& icon, const QString& name)
    {
        const QImage screen = session.grabScreen();
        ASSERT_FALSE(screen.isNull());
        EXPECT_TRUE(
            saveScreenshot(QPixmap::fromImage(screen.copy(icon.adjusted(-2, -2, 2, 2)).scaled(QSize(156, 156))), name));
    }

    void writeLastDictation()
    {
        platform::JsonFileUserDefaults defaults = settingsFile();
        defaults.setString(QStringLiteral("lastDictation.text"), lastDictation);
        defaults.setDate(QStringLiteral("lastDictation.date"), QDateTime::currentDateTimeUtc());
        defaults.setString(QStringLiteral("lastDictation.status"), QStringLiteral("delivered"));
        defaults.synchronize();
    }

private:
    QString m_menuWindow;
};

TEST_F(TrayProgramTest, TheIconEmbedsAndTheMenusKeysActOnlyOnceWhileItIsOpen)
{
    writeReturningUser();
    writeLastDictation();
    auto pulse = std::make_unique<PrivatePulseServer>(session.environment());
    ASSERT_TRUE(pulse->start()) << pulse->errorText().toStdString();
    TargetWindow target(session, QStringLiteral("QuillornaNotes"), QStringLiteral("Notes"));
    ASSERT_TRUE(target.start()) << target.errorText().toStdString();
    ServiceProcess& program = startProgram(pulse->environment());

    const std::optional<QRect> icon = waitForTrayIcon();
    ASSERT_TRUE(icon) << "the icon never embedded in the tray";
    QTest::qWait(300);
    saveIconPicture(*icon, QStringLiteral("tray-icon-idle"));

    // Copy, with the menu open.
    std::optional<QRect> menu = openMenu(*icon);
    ASSERT_TRUE(menu) << "the menu did not open at a click on the icon";
    saveMenuPicture(*icon, *menu, QStringLiteral("tray-menu-idle"));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+c")));
    EXPECT_TRUE(waitFor([&] { return target.clipboardText() == lastDictation; }));
    EXPECT_TRUE(menuIsClosed());

    // Paste goes to the window the user was in.
    ASSERT_TRUE(openMenu(*icon));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+v")));
    EXPECT_TRUE(target.waitForFieldText(lastDictation));

    // Start: one dictation, not one from the menu and a second from the global shortcut.
    ASSERT_TRUE(openMenu(*icon));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+d")));
    ASSERT_TRUE(waitFor([&] { return pulse->hasRecordingStream(); }, 30s)) << "no dictation started";
    QTest::qWait(1000);
    EXPECT_EQ(countLinesStartingWith(program, engineLine), 1);
    EXPECT_EQ(countLinesStartingWith(program, QStringLiteral("[Murmelink][stop] T0")), 0);

    menu = openMenu(*icon);
    ASSERT_TRUE(menu);
    saveMenuPicture(*icon, *menu, QStringLiteral("tray-menu-dictating"));
    ASSERT_TRUE(pressKeys(QStringLiteral("Escape")));
    EXPECT_TRUE(menuIsClosed());
    QTest::qWait(300);
    saveIconPicture(*icon, QStringLiteral("tray-icon-dictating"));

    // Closed, the menu's own keys do nothing; the global shortcut still stops.
    target.copyText(QStringLiteral("something else"));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+c")));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+d")));
    EXPECT_TRUE(waitForOutput(program, QStringLiteral("[Murmelink][stop] T4 state reset complete"), 40s));
    EXPECT_EQ(countLinesStartingWith(program, engineLine), 1);

    // Ctrl+Q with the menu open quits.
    ASSERT_TRUE(openMenu(*icon));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+q")));
    EXPECT_EQ(exitCodeOf(program), std::optional<int>(0));
}

TEST_F(TrayProgramTest, QuitChosenInTheMenuEndsTheProgram)
{
    writeReturningUser();
    ServiceProcess& program = startProgram();
    const std::optional<QRect> icon = waitForTrayIcon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(openMenu(*icon));
    // Up from the top wraps to the last item, "Quit Quillorna".
    ASSERT_TRUE(pressKeys(QStringLiteral("Up")));
    ASSERT_TRUE(pressKeys(QStringLiteral("Return")));
    EXPECT_EQ(exitCodeOf(program), std::optional<int>(0));
}

TEST_F(TrayProgramTest, ASecondLaunchBringsTheSettingsWindowToTheFrontAndExits)
{
    writeReturningUser(false);
    ServiceProcess& first = startProgram();
    ASSERT_TRUE(waitForTrayIcon());
    TargetWindow target(session, QStringLiteral("QuillornaNotes"), QStringLiteral("Notes"));
    ASSERT_TRUE(target.start()) << target.errorText().toStdString();

    ServiceProcess& second = startProgram(false);
    EXPECT_EQ(exitCodeOf(second), std::optional<int>(0));
    // It left before loading the settings.
    EXPECT_FALSE(QString::fromUtf8(second.output()).contains(settingsLoadedPrefix)) << second.output().toStdString();
    // This version's news come on top of the window, which they keep from input.
    EXPECT_TRUE(waitFor([&] { return settingsWindowShowsWhatsNew(); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();
    QTest::qWait(300);
    QImage screen = session.grabScreen();
    EXPECT_TRUE(saveScreenshot(QPixmap::fromImage(screen), QStringLiteral("settings-window-with-whats-new")));
    ASSERT_TRUE(pressKeys(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }));
    QTest::qWait(300);
    screen = session.grabScreen();
    EXPECT_TRUE(saveScreenshot(QPixmap::fromImage(screen), QStringLiteral("settings-window-from-tray")));
    EXPECT_TRUE(first.isRunning());

    // Behind another window, it comes to the front again.
    ASSERT_TRUE(
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(target.windowId())}));
    ServiceProcess& third = startProgram(false);
    EXPECT_EQ(exitCodeOf(third), std::optional<int>(0));
    EXPECT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }));
    // The news were acknowledged for good.
    EXPECT_EQ(settingsFile().string(QStringLiteral("lastSeenMajorVersion")), std::optional<QString>("3.15.0"));
}

// The news refuse every close of the user's; a quit closes all windows first and used to
// give up on them, so the program stayed until it was killed.
TEST_F(TrayProgramTest, QuitFromTheMenuWhileTheNewsAreShownEndsTheProgramAndLeavesThemUnseen)
{
    writeReturningUser(false);
    ServiceProcess& program = startProgram();
    const std::optional<QRect> icon = waitForTrayIcon();
    ASSERT_TRUE(icon);
    ServiceProcess& second = startProgram(false);
    EXPECT_EQ(exitCodeOf(second), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return settingsWindowShowsWhatsNew(); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();

    ASSERT_TRUE(openMenu(*icon));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+q")));
    EXPECT_EQ(exitCodeOf(program), std::optional<int>(0));
    EXPECT_EQ(settingsFile().string(QStringLiteral("lastSeenMajorVersion")), std::nullopt);
}

// At login the panel with its tray often starts after the program.
class LaterTrayProgramTest : public TrayProgramTest
{
protected:
    bool startsWithTray() const override { return false; }
};

TEST_F(LaterTrayProgramTest, ATrayThatComesAfterTheProgramGetsTheIcon)
{
    writeReturningUser();
    ServiceProcess& program = startProgram();
    ASSERT_TRUE(waitForOutput(
        program, QStringLiteral("[Quillorna] No system tray: the settings window stands in for the tray menu")));
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }));

    if (!session.startTrayHost()) {
        FAIL() << session.unavailableReason().toStdString();
    }
    const std::optional<QRect> icon = waitForTrayIcon();
    ASSERT_TRUE(icon) << "the icon never embedded in the tray that came later";
    // And it is the icon with its menu.
    EXPECT_TRUE(openMenu(*icon));
    ASSERT_TRUE(pressKeys(QStringLiteral("Escape")));
}

using NoTrayProgramTest = ProgramOnDesktopTest;

// Once the stand-in was closed, nothing was left to quit with.
TEST_F(NoTrayProgramTest, TheStandInComesBackAtTheNextStartAndQuitsTheProgramFromItsMenu)
{
    writeReturningUser();
    ServiceProcess& program = startProgram();
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}));
    ASSERT_TRUE(waitFor([&] { return !windowIsVisible(settingsWindowTitle); }));
    ASSERT_TRUE(program.isRunning()) << "closing the window does not quit";

    ServiceProcess& second = startProgram(false);
    EXPECT_EQ(exitCodeOf(second), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }));

    // Its menu bar holds the tray menu: opened with a click on its title, at the window's
    // top left corner.
    QString window;
    ASSERT_TRUE(xdotool({QStringLiteral("getactivewindow")}, &window));
    const auto visibleWindows = [&] {
        QString found;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                    QStringLiteral("quillorna")},
            &found);
        return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    };
    const qsizetype windowsBefore = visibleWindows();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window.trimmed(),
        QStringLiteral("30"), QStringLiteral("10"), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return visibleWindows() > windowsBefore; })) << "no menu opened";
    QTest::qWait(500);
    EXPECT_TRUE(
        saveScreenshot(QPixmap::fromImage(session.grabScreen()), QStringLiteral("settings-window-without-tray-menu")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([&] { return visibleWindows() == windowsBefore; }));
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }));

    // Its Quit, by its key, as in the tray menu.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    EXPECT_EQ(exitCodeOf(program), std::optional<int>(0));
}

// A logout ends the program with the termination signal, whose handler asks for the same
// quit as the menu.
TEST_F(NoTrayProgramTest, TerminationWhileTheNewsAreShownEndsTheProgramAndLeavesThemUnseen)
{
    writeReturningUser(false);
    ServiceProcess& program = startProgram();
    ASSERT_TRUE(waitFor([&] { return settingsWindowShowsWhatsNew(); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();

    program.process().terminate();
    EXPECT_EQ(exitCodeOf(program), std::optional<int>(0));
    EXPECT_EQ(settingsFile().string(QStringLiteral("lastSeenMajorVersion")), std::nullopt);
}

TEST_F(NoTrayProgramTest, WithoutATrayTheSettingsWindowStandsIn)
{
    writeReturningUser();
    ServiceProcess& program = startProgram();
    EXPECT_TRUE(waitForOutput(
        program, QStringLiteral("[Quillorna] No system tray: the settings window stands in for the tray menu")));
    EXPECT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();
}

}  // namespace
}  // namespace e2e_test
