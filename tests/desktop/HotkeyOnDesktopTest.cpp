#include "DesktopFixture.h"

#include "pipeline/HotkeyService.h"
#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "settings/AppSettings.h"

#include <QProcess>

namespace {

using quillorna::DictationMode;
using testing_support::DesktopTest;

// The dictation shortcut on the desktop, played with xdotool as a user would.
class HotkeyOnDesktopTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        keyboard = std::make_unique<platform::x11::X11GlobalKeyboard>(*connection);
        service = std::make_unique<quillorna::HotkeyService>(settings, *keyboard, notifications);
    }

    void registerService()
    {
        service->registerShortcut([this] { calls.append(QStringLiteral("toggle")); },
            [this] { calls.append(QStringLiteral("start")); }, [this] { calls.append(QStringLiteral("stop")); });
        ASSERT_TRUE(service->isRegistered());
    }

    // Plays the keys, then a marker key the service does not know, and waits until the
    // marker went through: the keys before it have been handled by then.
    void play(QStringList arguments)
    {
        platform::x11::X11GlobalKeyboard markerKeyboard(*connection);
        bool markerSeen = false;
        constexpr std::uint32_t keyF12 = 111;
        // A grab: it leaves the raw key events the service may watch alone.
        ASSERT_EQ(markerKeyboard.grabCombination(keyF12, 0,
                      [&](platform::KeyTransition transition) {
                          markerSeen = markerSeen || transition == platform::KeyTransition::released;
                      }),
            std::nullopt);
        arguments << QStringLiteral("key") << QStringLiteral("F12");
        ASSERT_TRUE(xdotool(arguments));
        ASSERT_TRUE(waitFor([&] { return markerSeen; }));
    }

    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::x11::X11GlobalKeyboard> keyboard;
    std::unique_ptr<quillorna::HotkeyService> service;
    QStringList calls;
};

TEST_F(HotkeyOnDesktopTest, HoldingTheCombinationPastTheRepeatDelayTogglesOnceOrStartsAndStopsAtTheRelease)
{
    // A held key repeats, as on a user's desktop.
    const uint32_t repeatOn = XCB_AUTO_REPEAT_MODE_ON;
    xcb_change_keyboard_control(connection->connection(), XCB_KB_AUTO_REPEAT_MODE, &repeatOn);
    xcb_flush(connection->connection());
    for (const DictationMode mode : {DictationMode::toggle, DictationMode::holdToTalk}) {
        settings.setUseGlobeKey(false);
        settings.setHotkeyKeyCode(2);
        settings.setHotkeyModifiers(0x1200);
        settings.setDictationMode(mode);
        calls.clear();
        registerService();

        // The stop must come with the release, not before: noted once the key is down.
        QStringList callsWhileHeld;
        QProcess user;
        user.setProcessEnvironment(session->environment());
        user.start(QStringLiteral("xdotool"),
            {QStringLiteral("keydown"), QStringLiteral("ctrl+shift+d"), QStringLiteral("sleep"), QStringLiteral("2"),
                QStringLiteral("keyup"), QStringLiteral("ctrl+shift+d")});
        ASSERT_TRUE(waitFor([&] { return !calls.isEmpty(); }));
        QTest::qWait(1500);
        callsWhileHeld = calls;
        ASSERT_TRUE(waitFor([&] { return user.state() == QProcess::NotRunning; }));
        play({});

        const std::string rule = quillorna::dictationModeText(mode).toStdString();
        if (mode == DictationMode::toggle) {
            EXPECT_EQ(calls, QStringList {QStringLiteral("toggle")}) << rule;
        } else {
            EXPECT_EQ(callsWhileHeld, QStringList {QStringLiteral("start")}) << rule;
            EXPECT_EQ(calls, (QStringList {QStringLiteral("start"), QStringLiteral("stop")})) << rule;
        }
    }
}

TEST_F(HotkeyOnDesktopTest, RightControlAsAModifierStartsNoDictation)
{
    settings.setUseGlobeKey(true);
    settings.setDictationMode(DictationMode::toggle);
    registerService();

    // Right Control+A selects all in the window in front.
    play({QStringLiteral("keydown"), QStringLiteral("Control_R"), QStringLiteral("key"), QStringLiteral("a"),
        QStringLiteral("keyup"), QStringLiteral("Control_R")});
    EXPECT_TRUE(calls.isEmpty());

    // Alone, and held past the repeat delay, it toggles once.
    play({QStringLiteral("keydown"), QStringLiteral("Control_R"), QStringLiteral("sleep"), QStringLiteral("1.5"),
        QStringLiteral("keyup"), QStringLiteral("Control_R")});
    EXPECT_EQ(calls, QStringList {QStringLiteral("toggle")});
}

}  // namespace
