#include "DesktopFixture.h"

#include "pipeline/HotkeyService.h"
#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/x11/KeyboardMapping.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "settings/AppSettings.h"

#include <QProcess>

#include <X11/keysym.h>

#include <cstdlib>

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

    void useF5()
    {
        settings.setUseGlobeKey(false);
        settings.setGlobalHotkey(QStringLiteral("F5"));
        settings.setHotkeyKeyCode(96);
        settings.setHotkeyModifiers(0);
        settings.setDictationMode(DictationMode::toggle);
    }

    quint8 keycodeOf(quint32 keysym) const
    {
        const auto keycode = platform::x11::KeyboardMapping(*connection).keycodeFor(keysym);
        EXPECT_TRUE(keycode.has_value()) << "keysym " << keysym;
        return keycode.value_or(0);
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

// Another program's window with the keyboard: what reaches it.
class FocusedClientWindow
{
public:
    explicit FocusedClientWindow(xcb_connection_t* connection)
        : m_connection(connection)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        m_window = xcb_generate_id(connection);
        // Left alone by the window manager, so the focus stays where it is put.
        const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 200, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection, m_window);
        xcb_flush(connection);
    }

    // Waits until the window is shown, then gives it the keyboard.
    bool takeFocus(const std::function<bool(const std::function<bool()>&)>& waitFor)
    {
        if (!waitFor([this] { return readEvents(), m_mapped; })) {
            return false;
        }
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return focus && focus->focus == m_window;
    }

    // The key codes of the presses that reached the window so far, in order.
    const QList<quint8>& presses()
    {
        readEvents();
        return m_presses;
    }

private:
    void readEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                m_mapped = true;
            } else if (type == XCB_KEY_PRESS) {
                m_presses.append(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            }
            std::free(event);
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    bool m_mapped = false;
    QList<quint8> m_presses;
};

TEST_F(HotkeyOnDesktopTest, F5AloneIsTakenFromTheWindowInFront)
{
    ClientConnection other = connectAnotherClient();
    ASSERT_TRUE(other);
    FocusedClientWindow front(other.get());
    ASSERT_TRUE(front.takeFocus([](const std::function<bool()>& condition) { return waitFor(condition); }));
    useF5();
    registerService();

    // Once plain, once with Caps Lock on. The A after them reaches the window in front, and
    // shows that the F5 presses would have by then.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("Caps_Lock"), QStringLiteral("F5"),
        QStringLiteral("Caps_Lock"), QStringLiteral("a")}));

    const quint8 keyA = keycodeOf(XK_a);
    ASSERT_TRUE(waitFor([&] { return front.presses().contains(keyA); }));
    EXPECT_FALSE(front.presses().contains(keycodeOf(XK_F5))) << "F5 reached the window in front";
    ASSERT_TRUE(waitFor([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (QStringList {QStringLiteral("toggle"), QStringLiteral("toggle")}));
}

TEST_F(HotkeyOnDesktopTest, F5AnotherProgramHoldsIsRefusedAndStartsNothing)
{
    // Another client on the same server holds F5 alone.
    ClientConnection other = connectAnotherClient();
    ASSERT_TRUE(other);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    std::free(xcb_request_check(other.get(),
        xcb_grab_key_checked(other.get(), 0, root, 0, keycodeOf(XK_F5), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    useF5();

    service->registerShortcut([this] { calls.append(QStringLiteral("toggle")); }, [] {}, [] {});

    EXPECT_FALSE(service->isRegistered());
    EXPECT_EQ(service->registrationError(), QStringLiteral("Another program already uses this key combination."));
    EXPECT_EQ(service->tryShortcut(96, 0), QStringLiteral("Another program already uses this key combination."));
    play({QStringLiteral("key"), QStringLiteral("F5")});
    EXPECT_TRUE(calls.isEmpty()) << "the press belongs to the other program";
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
