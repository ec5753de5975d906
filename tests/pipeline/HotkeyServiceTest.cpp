/*
 * Checks how stored shortcut settings become one keyboard registration, and how key transitions
 * become toggle, start and stop callbacks. A test writes settings, registers the service, plays
 * keys on a scripted keyboard and compares the recorded calls, the registrations and the log. The
 * order matters: a mode changed after registration counts only once the service registers again,
 * through the notification or a direct call. Tables cover the press patterns of each route, and
 * single tests cover refusals, registering again and the service's lifetime.
 */
#include "pipeline/HotkeyService.h"
#include "pipeline/HotkeyChangedNotification.h"
#include "pipeline/TypingKeyRule.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyCodeTable.h"
#include "platform/KeyboardCapture.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedGlobalKeyboard.h"
#include "settings/AppSettings.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyTransition;
using quillorna::DictationMode;

// Zero is a real key code here, so a code of 0 must not be taken to mean that no key is set.
constexpr std::uint32_t keyA = 0;
constexpr std::uint32_t keyD = 2;
constexpr std::uint32_t keyF5 = 96;
constexpr std::uint32_t globe = platform::keycodes::globeKeyCode;
constexpr std::uint32_t controlShift = 0x1200;

// The service with callbacks that record "toggle", "start" and "stop".
class HotkeyServiceTest : public ::testing::Test
{
protected:
    // Runs after all members are built, so lines logged while they were constructed do not count
    // in a test that compares the whole log.
    HotkeyServiceTest() { log.clear(); }

    void useCombination(std::uint32_t keyCode = keyD, std::uint32_t modifiers = controlShift)
    {
        // The Globe key wins over a stored combination, so it has to be switched off for the key
        // below to be used.
        settings.setUseGlobeKey(false);
        settings.setHotkeyKeyCode(keyCode);
        settings.setHotkeyModifiers(modifiers);
    }
    void useSingleKey(std::uint32_t keyCode = keyF5)
    {
        settings.setUseGlobeKey(false);
        settings.setHotkeyKeyCode(keyCode);
        // No modifiers is what makes the stored key a single key and not a combination.
        settings.setHotkeyModifiers(0);
        // The log quotes this stored text next to the key code, so the expected lines can say
        // "keyCode 96 (F5)".
        settings.setGlobalHotkey(QStringLiteral("F5"));
    }
    void useGlobe(DictationMode mode)
    {
        // The stored key code and modifiers stay as they are; the Globe route does not use them.
        settings.setUseGlobeKey(true);
        settings.setDictationMode(mode);
    }
    void registerService()
    {
        service.registerShortcut([this] { calls.append(QStringLiteral("toggle")); },
            [this] { calls.append(QStringLiteral("start")); }, [this] { calls.append(QStringLiteral("stop")); });
    }
    // Plays one key: 'd' down, 'u' up, 'h' held until it repeats three times and let go.
    void play(std::uint32_t keyCode, const char* transitions)
    {
        for (const char* step = transitions; *step; ++step) {
            if (*step == 'h') {
                keyboard.holdWithAutoRepeat(keyCode, 3);
            } else {
                // Each step that is neither 'd' nor 'h' is a release. A second 'd' without a 'u'
                // between is a repeated press: "ddu" sends pressed, pressed, released.
                keyboard.send(keyCode, *step == 'd' ? KeyTransition::pressed : KeyTransition::released);
            }
        }
    }

    testing_support::LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::ScriptedGlobalKeyboard keyboard;
    platform::NotificationCenter notifications;
    // Members are built in the order they are declared and destroyed in reverse. The service
    // therefore has to stand after the settings, keyboard and notifications it is given.
    quillorna::HotkeyService service {settings, keyboard, notifications};
    QStringList calls;
};

TEST_F(HotkeyServiceTest, SettingsChooseOneRoute)
{
    struct RouteCase {
        bool globe;
        std::uint32_t modifiers;
        bool grabbed;
        std::uint32_t keyCode;
        QString line;
    };
    // Only the Right Control key, standing in for the Globe/Fn key, is watched and left to
    // the window in front: it is a modifier there. A single key is taken as a combination is.
    const RouteCase cases[] = {
        {true, controlShift, false, globe,
            QStringLiteral("[Murmelink] Globe key (🌐) registered, mode: Toggle (press to start, press to stop)")},
        {false, controlShift, true, keyD,
            QStringLiteral("[Murmelink] Hotkey registered: ⌃⇧D, mode: Toggle (press to start, press to stop)")},
        {false, 0, true, keyF5,
            QStringLiteral(
                "[Murmelink] Single key registered: keyCode 96 (⌃⇧D), mode: Toggle (press to start, press to stop)")},
    };
    for (const RouteCase& c : cases) {
        settings.setUseGlobeKey(c.globe);
        // In the Globe case D with Control and Shift stays stored, yet the registration must show
        // the Globe key code and modifiers 0. This proves that the stored pair is ignored there.
        settings.setHotkeyKeyCode(c.globe ? keyD : c.keyCode);
        settings.setHotkeyModifiers(c.modifiers);
        log.clear();
        registerService();

        // The service registers again for each case without unregistering in between. A single
        // registration left at this point shows that the new route replaced the old one.
        ASSERT_EQ(keyboard.registrations.size(), 1u);
        const auto& registration = keyboard.registrations.front();
        EXPECT_EQ(registration.grabbed, c.grabbed);
        EXPECT_EQ(registration.keyCode, c.keyCode);
        EXPECT_EQ(registration.modifiers, c.globe ? 0u : c.modifiers);
        EXPECT_TRUE(service.isRegistered());
        EXPECT_EQ(
            service.registeredShortcut(), (quillorna::RegisteredShortcut {c.keyCode, c.globe ? 0u : c.modifiers}));
        // In the third case the line reads "keyCode 96 (⌃⇧D)". The code was just set, but the
        // bracketed text is the stored display text, which this test leaves alone, so it does not
        // follow the key code.
        EXPECT_EQ(log.lines(), QStringList {c.line});
    }
}

TEST_F(HotkeyServiceTest, ASingleKeyAnotherProgramHoldsIsRefusedAsATakenCombinationIs)
{
    // Each entry is a key code with its modifiers. Only that exact shortcut is refused, unlike the
    // keyboard's failure field, which refuses whatever is asked.
    keyboard.heldElsewhere = {{keyF5, 0}};
    useSingleKey();
    int toggles = 0;
    service.registerShortcut([&] { ++toggles; }, [] {}, [] {});

    EXPECT_FALSE(service.isRegistered());
    EXPECT_EQ(service.registrationError(), platform::ScriptedGlobalKeyboard::heldElsewhereFailure);
    EXPECT_EQ(service.registeredShortcut(), std::nullopt);
    // The whole log is compared, so a refusal must write exactly one line, with the reason at its
    // end.
    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral("[Murmelink] Single key registration failed: keyCode 96 (F5): ")
            + platform::ScriptedGlobalKeyboard::heldElsewhereFailure});
    play(keyF5, "du");
    EXPECT_EQ(toggles, 0) << "the press belongs to the other program";

    // Recorders ask before they store it, and are told the same.
    useCombination();
    // Uses the callbacks handed over above, although that registration failed.
    service.registerFromSettings();
    ASSERT_TRUE(service.isRegistered());
    // The service now holds D with Control and Shift, so this answer concerns the shortcut asked
    // about and not the one in use.
    EXPECT_EQ(service.tryShortcut(keyF5, 0), platform::ScriptedGlobalKeyboard::heldElsewhereFailure);
    EXPECT_EQ(service.tryShortcut(97, 0), std::nullopt) << "F6 is free";
}

TEST_F(HotkeyServiceTest, CombinationTakenByAnotherProgramIsReportedAsFailure)
{
    useCombination();
    keyboard.failure = QStringLiteral("Another program already uses this key combination.");

    registerService();

    EXPECT_FALSE(service.isRegistered());
    EXPECT_EQ(service.registrationError(), keyboard.failure);
    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral(
            "[Murmelink] Hotkey registration failed: ⌃⇧D: Another program already uses this key combination.")});

    // Once the key is free again, the next registration succeeds and clears the error.
    keyboard.failure.reset();
    // The first registration failed, yet the service still follows the notification. This lets it
    // recover when the key becomes free, without being given its callbacks again.
    notifications.post(quillorna::hotkeyChangedNotificationName);
    EXPECT_TRUE(service.isRegistered());
    EXPECT_EQ(service.registrationError(), std::nullopt);
}

TEST_F(HotkeyServiceTest, TryingAShortcutAsksForItsRouteAndLeavesTheRegisteredOneAlone)
{
    useCombination();
    registerService();
    // Registering may itself release an earlier route, so the test compares with the count at this
    // point and not with zero.
    const auto releasesBefore = keyboard.releaseCount;
    keyboard.heldElsewhere = {{40, 0x1800}};

    EXPECT_EQ(service.tryShortcut(40, 0x1800), platform::ScriptedGlobalKeyboard::heldElsewhereFailure);
    EXPECT_EQ(service.tryShortcut(38, 0x1800), std::nullopt);
    EXPECT_EQ(service.tryShortcut(keyF5, 0), std::nullopt);
    keyboard.failure = QStringLiteral("No X11 session.");
    EXPECT_EQ(service.tryShortcut(keyF5, 0), keyboard.failure) << "a single key is tried as a grab";
    // Counts the four questions above. Each reached the keyboard, and none was answered from what
    // the service already knew.
    EXPECT_EQ(keyboard.tryCount, 4);

    EXPECT_EQ(keyboard.releaseCount, releasesBefore);
    ASSERT_EQ(keyboard.registrations.size(), 1u);
    EXPECT_TRUE(service.isRegistered());
    // After two refused questions the registered shortcut must still work, not just be reported as
    // registered.
    play(keyD, "du");
    EXPECT_EQ(calls, QStringList {QStringLiteral("toggle")});
}

TEST_F(HotkeyServiceTest, FailedGlobeAndSingleKeyRoutesAreNotRegisteredEither)
{
    keyboard.failure = QStringLiteral("No X11 session.");
    useGlobe(DictationMode::toggle);
    registerService();
    useSingleKey();
    // The second attempt takes the single key route with the callbacks already given. Each failed
    // attempt adds one log line and does not fall back to another route.
    service.registerFromSettings();

    EXPECT_FALSE(service.isRegistered());
    EXPECT_EQ(log.lines(),
        (QStringList {QStringLiteral("[Murmelink] Globe key (🌐) registration failed: No X11 session."),
            QStringLiteral("[Murmelink] Single key registration failed: keyCode 96 (F5): No X11 session.")}));
}

struct PressCase {
    const char* rule;
    bool globe;
    // Read only when globe is false; 0 then means a single key.
    std::uint32_t modifiers;
    DictationMode mode;
    const char* transitions;
    QStringList expected;
};

void PrintTo(const PressCase& c, std::ostream* out)
{
    *out << c.rule;
}

// Adds the row to the fixture. GoogleTest builds a new fixture for each row, so no held key or
// recorded call carries over to the next.
class HotkeyPressTable : public HotkeyServiceTest, public ::testing::WithParamInterface<PressCase>
{
};

TEST_P(HotkeyPressTable, TurnsKeyTransitionsIntoCallbacks)
{
    const PressCase& c = GetParam();
    if (c.globe) {
        useGlobe(c.mode);
    } else {
        // With modifiers 0 this stores a single key, so the combination rows and the single key
        // rows share this branch.
        useCombination(keyF5, c.modifiers);
        settings.setDictationMode(c.mode);
    }
    registerService();

    play(c.globe ? globe : keyF5, c.transitions);

    EXPECT_EQ(calls, c.expected);
}

const QString toggle = QStringLiteral("toggle");
const QString start = QStringLiteral("start");
const QString stop = QStringLiteral("stop");

// In "dddudu" the first 'd' presses the Globe key, the next two are repeats, and the 'u' toggles;
// the last "du" toggles again, which makes two. In hold mode "h" calls start at the first press,
// nothing for its three repeats, and stop at the release. "hdu" is a long press followed by a
// short one, so it gives two results.
INSTANTIATE_TEST_SUITE_P(Routes, HotkeyPressTable,
    ::testing::Values(PressCase {"globe toggle: a press and its release toggle once, repeats do nothing", true, 0,
                          DictationMode::toggle, "dddudu", {toggle, toggle}},
        PressCase {"globe toggle: a held key toggles once", true, 0, DictationMode::toggle, "h", {toggle}},
        PressCase {"globe hold: press starts, release stops", true, 0, DictationMode::holdToTalk, "ddu", {start, stop}},
        PressCase {"globe hold: a held key that repeats starts and stops once", true, 0, DictationMode::holdToTalk, "h",
            {start, stop}},
        PressCase {"globe hold: a release without a press does nothing", true, 0, DictationMode::holdToTalk, "u", {}},
        PressCase {"combination in hold mode: press starts, release stops", false, controlShift,
            DictationMode::holdToTalk, "dudu", {start, stop, start, stop}},
        PressCase {"combination: held until it repeats, it toggles once", false, controlShift, DictationMode::toggle,
            "h", {toggle}},
        PressCase {"combination in toggle mode: press toggles, release nothing", false, controlShift,
            DictationMode::toggle, "dudu", {toggle, toggle}},
        PressCase {"combination in hold mode: held while speaking until it repeats, one start, one stop", false,
            controlShift, DictationMode::holdToTalk, "h", {start, stop}},
        PressCase {"combination in hold mode: a release without a press does nothing", false, controlShift,
            DictationMode::holdToTalk, "u", {}},
        PressCase {"single key: held until it repeats, it toggles once", false, 0, DictationMode::toggle, "hdu",
            {toggle, toggle}},
        PressCase {"single key in hold mode: press starts, release stops, repeats nothing", false, 0,
            DictationMode::holdToTalk, "hdu", {start, stop, start, stop}}));

struct ChordCase {
    const char* rule;
    DictationMode mode;
    // The calls made by the time Right Control is let go, before the second, plain press.
    QStringList expected;
};

void PrintTo(const ChordCase& c, std::ostream* out)
{
    *out << c.rule;
}

class GlobeChordTable : public HotkeyServiceTest, public ::testing::WithParamInterface<ChordCase>
{
};

// Right Control stands in for the Globe/Fn key, and is a modifier too: Right Control+A
// selects all.
TEST_P(GlobeChordTable, RightControlUsedAsAModifierMakesNoDictation)
{
    useGlobe(GetParam().mode);
    registerService();

    // The other key goes down and up while Right Control is held. In toggle mode nothing has been
    // called yet, so the chord can simply cancel the toggle. In hold mode start was already called
    // at the press, so the chord has to bring exactly one stop, and the release must not add a
    // second.
    keyboard.press(globe);
    play(keyA, "du");
    keyboard.release(globe);

    EXPECT_EQ(calls, GetParam().expected);

    // The next press alone works as ever.
    calls.clear();
    play(globe, "du");
    // Shows that the cancelled chord left no state behind: the very next press is a normal one in
    // both modes.
    const QStringList alone
        = GetParam().mode == DictationMode::toggle ? QStringList {toggle} : QStringList {start, stop};
    EXPECT_EQ(calls, alone);
}

INSTANTIATE_TEST_SUITE_P(Modes, GlobeChordTable,
    ::testing::Values(ChordCase {"toggle: the chord does not toggle", DictationMode::toggle, {}},
        ChordCase {"hold: the dictation begun at the press ends with the chord; the release does nothing",
            DictationMode::holdToTalk, {start, stop}}));

TEST_F(HotkeyServiceTest, InHoldModeAPressThatBelongsToTheRecorderNeitherStartsNorStops)
{
    useCombination();
    settings.setDictationMode(DictationMode::holdToTalk);
    registerService();
    {
        // Recording lasts as long as this object, that is, to the end of the block. The press
        // falls inside it and the release after it, so the release must be ignored although
        // nothing is being recorded any more.
        const platform::Subscription recording = platform::shortcutRecording::begin();
        play(keyD, "d");
    }
    play(keyD, "u");
    EXPECT_TRUE(calls.isEmpty());

    // The ignored press must not leave the key marked as held, or this press would look like a
    // repeat and start nothing.
    play(keyD, "du");
    EXPECT_EQ(calls, (QStringList {start, stop}));
}

TEST_F(HotkeyServiceTest, InToggleModeTheGlobeKeyTogglesWhenLetGo)
{
    useGlobe(DictationMode::toggle);
    registerService();

    // The toggle has to wait for the release. Until then another key may still turn the press into
    // a chord, which must not toggle.
    keyboard.press(globe);
    EXPECT_TRUE(calls.isEmpty());
    keyboard.release(globe);
    EXPECT_EQ(calls, QStringList {toggle});
}

TEST_F(HotkeyServiceTest, AKeyPressedWhileTheCombinationIsHeldChangesNothing)
{
    useCombination();
    registerService();

    keyboard.press(keyD);
    // With the Globe key a second key would cancel the toggle; a combination keeps its one toggle.
    play(keyA, "du");
    keyboard.release(keyD);

    EXPECT_EQ(calls, QStringList {toggle});
}

TEST_F(HotkeyServiceTest, ModeChangeTakesEffectThroughTheNotification)
{
    useGlobe(DictationMode::toggle);
    registerService();
    // Stored only. The press that follows still toggles, because the service keeps the mode it
    // registered with.
    settings.setDictationMode(DictationMode::holdToTalk);
    play(globe, "du");
    EXPECT_EQ(calls, QStringList {toggle});

    // Drops the line of the first registration, so only the one caused by the notification is
    // compared.
    log.clear();
    notifications.post(quillorna::hotkeyChangedNotificationName);
    calls.clear();
    play(globe, "du");

    EXPECT_EQ(calls, (QStringList {start, stop}));
    EXPECT_EQ(log.lines(),
        QStringList {
            QStringLiteral("[Murmelink] Globe key (🌐) registered, mode: Hold to Talk (hold key, release to stop)")});
}

TEST_F(HotkeyServiceTest, GlobeKeyHeldAcrossReRegistrationIsForgotten)
{
    useGlobe(DictationMode::holdToTalk);
    registerService();
    play(globe, "d");
    // Registering again starts with no key held. The release below then counts as one without a
    // press, so stop is not called.
    notifications.post(quillorna::hotkeyChangedNotificationName);
    play(globe, "u");

    EXPECT_EQ(calls, QStringList {start});
}

TEST_F(HotkeyServiceTest, GlobeKeyWinsOverAStoredCombination)
{
    useCombination();
    settings.setUseGlobeKey(true);
    registerService();

    // Two keys are played but one toggle is expected: D does nothing while the Globe key is in
    // use, even though the combination is still stored.
    play(keyD, "du");
    play(globe, "du");

    EXPECT_EQ(calls, QStringList {toggle});
}

TEST_F(HotkeyServiceTest, UnregisterReleasesTheRouteButKeepsCallbacksAndObserver)
{
    useCombination();
    registerService();
    service.unregister();

    EXPECT_FALSE(service.isRegistered());
    EXPECT_TRUE(keyboard.registrations.empty());

    // The callbacks and the observer survive unregister(), so the notification brings the shortcut
    // back without another registerShortcut() call.
    notifications.post(quillorna::hotkeyChangedNotificationName);
    play(keyD, "du");
    EXPECT_EQ(calls, QStringList {toggle});
}

TEST_F(HotkeyServiceTest, NothingFiresBeforeRegistration)
{
    // The fixture's service exists and hears this, but it has been given no callbacks, so it must
    // not take a key.
    notifications.post(quillorna::hotkeyChangedNotificationName);
    EXPECT_TRUE(keyboard.registrations.empty());
    EXPECT_FALSE(service.isRegistered());
}

TEST_F(HotkeyServiceTest, ServiceThatIsGoneNoLongerFollowsTheNotification)
{
    // A second service next to the fixture's, which is not registered in this test. Whatever the
    // keyboard holds here therefore belongs to the short-lived one.
    auto shortLived = std::make_unique<quillorna::HotkeyService>(settings, keyboard, notifications);
    useCombination();
    shortLived->registerShortcut([] {}, [] {}, [] {});
    // Destroying the service must release its key as well as its observer. An observer left behind
    // would make the post below call into a destroyed object.
    shortLived.reset();
    EXPECT_TRUE(keyboard.registrations.empty());

    notifications.post(quillorna::hotkeyChangedNotificationName);
    EXPECT_TRUE(keyboard.registrations.empty());
}

// The rule is applied when registering, to whatever is already stored, and not only when a new
// shortcut is chosen.
TEST_F(HotkeyServiceTest, AStoredShiftShortcutOfATypingKeyIsNotRegisteredAndSaysWhy)
{
    constexpr std::uint32_t shiftOnly = platform::keycodes::shiftModifier;
    // The cast gives both list elements the same type; a plain 18 would be an int, and the type of
    // the list could not be deduced.
    for (const std::uint32_t keyCode : {keyA, std::uint32_t(18)}) {
        useCombination(keyCode, shiftOnly);
        settings.setGlobalHotkey(keyCode == keyA ? QStringLiteral("⇧A") : QStringLiteral("⇧1"));
        // Empties the keyboard's list, so that anything found in it below can only come from the
        // registration about to be made.
        keyboard.registrations.clear();
        log.clear();
        registerService();

        // Nothing is grabbed, so capital letters keep reaching the window in front.
        EXPECT_TRUE(keyboard.registrations.empty());
        EXPECT_FALSE(service.isRegistered());
        ASSERT_TRUE(service.registrationError().has_value());
        EXPECT_TRUE(service.registrationError()->contains(QStringLiteral("Ctrl, Alt or Super")));
        // The log ends with the same sentence that registrationError() returns, so the user and
        // the log are told the same reason.
        EXPECT_EQ(log.lines(),
            QStringList {QStringLiteral("[Murmelink] Hotkey registration failed: ") + settings.globalHotkey()
                + QStringLiteral(": ") + *service.registrationError()});
    }
    // Stored alone, it would be taken from every window, lower case included.
    useSingleKey(keyA);
    keyboard.registrations.clear();
    registerService();
    EXPECT_TRUE(keyboard.registrations.empty());
    EXPECT_FALSE(service.isRegistered());
    // A typing key stored alone has its own fixed message, shared as a constant.
    EXPECT_EQ(service.registrationError(), quillorna::typingKeyNotRegistered);
    // With Ctrl as well the same key is a shortcut.
    useCombination(keyA, controlShift);
    // The successful registration must also clear the error left by the refusal before it.
    registerService();
    EXPECT_TRUE(service.isRegistered());
    EXPECT_EQ(service.registrationError(), std::nullopt);
}

}  // namespace
