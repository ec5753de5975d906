/*
 * Sends synthetic keys through xdotool to an X server and checks which down, chord and up
 * transitions reach the handlers, both for combinations that are grabbed and for single keys that
 * are only watched. A typical test builds a keyboard on the fixture's connection, registers a
 * handler that writes into a local list, sends the keys and then waits until the list is long
 * enough, because the events arrive asynchronously. Registering must come before the keys are
 * sent, or their events are missed. An empty optional from a registration means success; a refused
 * grab returns a message instead.
 */
#include "DesktopFixture.h"

#include "platform/KeyCodeTable.h"
#include "platform/x11/KeyboardMapping.h"
#include "platform/x11/X11GlobalKeyboard.h"

#include <X11/keysym.h>

#include <cstdlib>

namespace {

using platform::KeyTransition;
using testing_support::DesktopTest;

// These numbers are the program's own key codes, not X keycodes, which start at 8. Zero is a real
// key here, A, so it must not be treated as "no key".
constexpr std::uint32_t keyD = 2;
constexpr std::uint32_t keyA = 0;
constexpr std::uint32_t keyF5 = 96;
constexpr std::uint32_t controlShift = 0x1200;

class X11GlobalKeyboardTest : public DesktopTest
{
protected:
    // The handler keeps a reference to the list, not a copy, so the list has to be alive whenever
    // a transition is delivered. Several handlers may share one list, as in
    // ReleasedKeysAreNoLongerSeen.
    platform::KeyHandler recordInto(QStringList& transitions)
    {
        return [&transitions](KeyTransition transition) {
            switch (transition) {
            case KeyTransition::pressed:
                transitions.append(QStringLiteral("down"));
                return;
            case KeyTransition::chorded:
                transitions.append(QStringLiteral("chord"));
                return;
            case KeyTransition::released:
                transitions.append(QStringLiteral("up"));
                return;
            }
        };
    }
};

TEST_F(X11GlobalKeyboardTest, GrabbedCombinationSeesOnePressAndOneRelease)
{
    auto target = startTarget(QStringLiteral("QuillornaKeys"), QStringLiteral("Keys"));
    ASSERT_TRUE(target);
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList transitions;
    ASSERT_EQ(keyboard.grabCombination(keyD, controlShift, recordInto(transitions)), std::nullopt);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+d")}));

    // Waiting for at least two entries rather than exactly two lets a surplus entry reach the
    // comparison below, where the failure shows the whole list.
    ASSERT_TRUE(waitFor([&] { return transitions.size() >= 2; }));
    EXPECT_EQ(transitions, (QStringList {QStringLiteral("down"), QStringLiteral("up")}));
    // The grab takes the keys: the window in front never sees them.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("x")}));
    // That something did not arrive cannot be waited for, so a plain x is typed afterwards: its
    // arrival shows the window in front is still receiving ordinary keys.
    ASSERT_TRUE(target->waitForFieldText(QStringLiteral("x")));
}

// Held past the server's repeat delay, a key repeats; X reports the repeats of a grabbed
// key as release and press pairs.
TEST_F(X11GlobalKeyboardTest, AHeldKeyIsOnePressAndOneReleaseOnEveryRoute)
{
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList combination;
    QStringList single;
    ASSERT_EQ(keyboard.grabCombination(keyD, controlShift, recordInto(combination)), std::nullopt);
    ASSERT_EQ(keyboard.watchKey(keyF5, recordInto(single)), std::nullopt);

    // One xdotool run performs the steps in sequence, so each key is really down for 1.5 seconds.
    // The combination is held first and F5 after it, which keeps the two recordings apart.
    ASSERT_TRUE(xdotool(
        {QStringLiteral("keydown"), QStringLiteral("ctrl+shift+d"), QStringLiteral("sleep"), QStringLiteral("1.5"),
            QStringLiteral("keyup"), QStringLiteral("ctrl+shift+d"), QStringLiteral("keydown"), QStringLiteral("F5"),
            QStringLiteral("sleep"), QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("F5")}));

    const QStringList once {QStringLiteral("down"), QStringLiteral("up")};
    ASSERT_TRUE(waitFor([&] { return combination.size() >= 2 && single.size() >= 2; }));
    // Whatever was still on its way has arrived.
    QTest::qWait(200);
    // A repeat that slipped through as a release and press pair would make the list down, up,
    // down, up instead of down, up.
    EXPECT_EQ(combination, once);
    EXPECT_EQ(single, once);
}

TEST_F(X11GlobalKeyboardTest, RightControlUsedWithAnotherKeyOrAClickIsAChord)
{
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList transitions;
    ASSERT_EQ(keyboard.watchKey(platform::keycodes::globeKeyCode, recordInto(transitions)), std::nullopt);

    // Three uses of right Control in a row: held around the key A, held around a mouse click, and
    // tapped alone. The last shows that a chord does not mark the next press.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("Control_R"), QStringLiteral("key"),
        QStringLiteral("a"), QStringLiteral("keyup"), QStringLiteral("Control_R"), QStringLiteral("keydown"),
        QStringLiteral("Control_R"), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("keyup"),
        QStringLiteral("Control_R"), QStringLiteral("key"), QStringLiteral("Control_R")}));

    // Two chorded uses give three entries each and the plain tap gives two, so 3 + 3 + 2 = 8
    // entries are due.
    ASSERT_TRUE(waitFor([&] { return transitions.size() >= 8; }));
    const QStringList chord {QStringLiteral("down"), QStringLiteral("chord"), QStringLiteral("up")};
    EXPECT_EQ(transitions, chord + chord + (QStringList {QStringLiteral("down"), QStringLiteral("up")}));
}

TEST_F(X11GlobalKeyboardTest, GrabStillFiresWithNumLockOn)
{
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList transitions;
    ASSERT_EQ(keyboard.grabCombination(keyD, controlShift, recordInto(transitions)), std::nullopt);

    // X matches a passive grab against the exact modifier state, and Num Lock counts as a
    // modifier. A grab for Control+Shift alone would therefore not fire while it is on. The second
    // Num_Lock switches it off again.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("ctrl+shift+d"),
        QStringLiteral("Num_Lock")}));

    EXPECT_TRUE(waitFor([&] { return transitions.size() >= 2; }));
}

TEST_F(X11GlobalKeyboardTest, CombinationAlreadyGrabbedByAnotherProgramIsRefused)
{
    // Another client on the same server holds Control+Shift+D.
    ClientConnection other = connectAnotherClient();
    ASSERT_TRUE(other);
    // The raw grab below needs the server's keycode for D, not keyD. The keyboard mapping belongs
    // to the server, so a keycode looked up on one connection is valid on the other.
    const auto keycode = platform::x11::KeyboardMapping(*connection).keycodeFor(XK_d);
    ASSERT_TRUE(keycode);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    // The checked request waits for the server's answer, so the other client's grab is settled
    // before ours is tried. The result is null on success or an allocated error, and free accepts
    // both.
    std::free(xcb_request_check(other.get(),
        xcb_grab_key_checked(other.get(), 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, *keycode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList transitions;
    EXPECT_EQ(keyboard.grabCombination(keyD, controlShift, recordInto(transitions)),
        QStringLiteral("Another program already uses this key combination."));

    // Nothing half-grabbed is left behind: once the other program lets go, the grab works.
    other.reset();
    // X drops a client's passive grabs when its connection closes. Using the same keyboard object
    // again also shows that a refusal does not stop it from grabbing later.
    EXPECT_EQ(keyboard.grabCombination(keyD, controlShift, recordInto(transitions)), std::nullopt);
}

TEST_F(X11GlobalKeyboardTest, WatchedKeyIsSeenWithoutTakingItFromTheWindowInFront)
{
    auto target = startTarget(QStringLiteral("QuillornaKeys"), QStringLiteral("Keys"));
    ASSERT_TRUE(target);
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList transitions;
    ASSERT_EQ(keyboard.watchKey(keyA, recordInto(transitions)), std::nullopt);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a")}));

    ASSERT_TRUE(waitFor([&] { return transitions.size() >= 2; }));
    EXPECT_EQ(transitions, (QStringList {QStringLiteral("down"), QStringLiteral("up")}));
    // This is the difference from a grab: the same key press is recorded above and still types its
    // letter into the target's field.
    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("a")));
}

TEST_F(X11GlobalKeyboardTest, RightControlStandsInForTheGlobeKey)
{
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList transitions;
    ASSERT_EQ(keyboard.watchKey(platform::keycodes::globeKeyCode, recordInto(transitions)), std::nullopt);

    // Both Control keys are tapped but only one down and one up are expected, so the left one must
    // add nothing.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Control_L"), QStringLiteral("Control_R")}));

    ASSERT_TRUE(waitFor([&] { return transitions.size() >= 2; }));
    EXPECT_EQ(transitions, (QStringList {QStringLiteral("down"), QStringLiteral("up")}));
}

TEST_F(X11GlobalKeyboardTest, ReleasedKeysAreNoLongerSeen)
{
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    QStringList transitions;
    ASSERT_EQ(keyboard.watchKey(keyF5, recordInto(transitions)), std::nullopt);
    ASSERT_EQ(keyboard.grabCombination(keyD, controlShift, recordInto(transitions)), std::nullopt);
    keyboard.releaseAll();
    // A watch of another key shows when the keys below have gone through.
    QStringList marker;
    // Registering after releaseAll also shows that the keyboard stays usable. The marker has its
    // own list, so its entries cannot be mistaken for those of the released keys.
    ASSERT_EQ(keyboard.watchKey(keyA, recordInto(marker)), std::nullopt);

    // A has to come last: its down and up then follow the events of F5 and the combination, and
    // the empty list below means something.
    ASSERT_TRUE(
        xdotool({QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("ctrl+shift+d"), QStringLiteral("a")}));

    ASSERT_TRUE(waitFor([&] { return marker.size() >= 2; }));
    EXPECT_TRUE(transitions.isEmpty());
}

}  // namespace
