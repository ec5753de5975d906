// The shortcut recorder: its decision for each key press, and the widget offscreen.

#include "ui/UiFixture.h"

#include "platform/KeyboardCapture.h"
#include "ui/settings/HotkeyRecorderView.h"
#include "ui/settings/HotkeyRecording.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QKeyEvent>
#include <QTest>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

using namespace quillorna;
using Kind = HotkeyPressDecision::Kind;

namespace {

// Bits of the X11 modifier state that arrives with a key press, combined with |. They are not the
// masks a recorded shortcut stores: control | shift is 0x05 here but comes out as 0x1200.
constexpr quint16 shift = 0x01;
constexpr quint16 capsLock = 0x02;
constexpr quint16 control = 0x04;
constexpr quint16 alt = 0x08;
constexpr quint16 numLock = 0x10;
constexpr quint16 super = 0x40;
constexpr quint16 altGr = 0x80;

// Compared in full by the decision table and looked up in the captured log by the view test, so a
// change of wording in the program has to be repeated here.
const QString typingKeyLine = QStringLiteral(
    "[Murmelink] Single letter/number keys need a modifier — use F-keys or special keys for single-key shortcuts");

// Runs the decision by itself, without widget or event loop: a keysym and a state go in, and a
// kind comes out with a shortcut or, for a refusal, a log line and a sentence.
TEST(HotkeyRecordingTest, EachPressIsAcceptedRefusedOrIgnored)
{
    // The last three fields are read for accepted presses only, which is why the refuse, cancel
    // and ignore rows leave them at their defaults.
    struct Case {
        const char* what;
        std::optional<quint32> keysym;
        quint16 state;
        Kind kind;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        const char* display = "";
    };
    // In the stored mask Control is 0x1000, Alt 0x0800, Shift 0x0200 and Super 0x0100, so all four
    // add up to 0x1B00. Shift alone is not enough for a key that types something (Shift+A,
    // Shift+1), yet it counts for F5, Home and Escape. Lock keys and AltGr are dropped from the
    // mask and never rescue a typing key. Escape cancels only when bare; with Control or Shift it
    // is recorded like other keys.
    const Case cases[] = {
        {"Control+Shift+D", XK_d, control | shift, Kind::accept, 2, 0x1200, "⌃⇧D"},
        {"all four modifiers and Space", XK_space, control | alt | shift | super, Kind::accept, 49, 0x1B00,
            "⌃⌥⇧❖Space"},
        {"F5 alone", XK_F5, 0, Kind::accept, 96, 0, "F5"},
        {"locks and AltGr never count", XK_F5, capsLock | numLock | altGr, Kind::accept, 96, 0, "F5"},
        {"Control+Shift+1 is the 1 key, not !", XK_1, control | shift, Kind::accept, 18, 0x1200, "⌃⇧1"},
        {"Shift+F5", XK_F5, shift, Kind::accept, 96, 0x0200, "⇧F5"},
        {"Shift+Home", XK_Home, shift, Kind::accept, 115, 0x0200, "⇧Home"},
        {"Super+Q", XK_q, super, Kind::accept, 12, 0x0100, "❖Q"},
        {"Control+comma", XK_comma, control, Kind::accept, 43, 0x1000, "⌃,"},
        {"Home alone", XK_Home, 0, Kind::accept, 115, 0, "Home"},
        {"Left arrow alone", XK_Left, 0, Kind::accept, 123, 0, "←"},
        {"Forward Delete alone", XK_Delete, 0, Kind::accept, 117, 0, "⌦"},
        {"keypad 5 alone", XK_KP_5, 0, Kind::accept, 0x57, 0, "5"},
        {"a key without name or character", XK_Insert, 0, Kind::accept, 0x72, 0, "?"},
        {"Control+Escape", XK_Escape, control, Kind::accept, 53, 0x1000, "⌃⎋"},
        {"Shift+Escape, which types nothing", XK_Escape, shift, Kind::accept, 53, 0x0200, "⇧⎋"},
        {"A alone", XK_a, 0, Kind::refuse},
        {"Shift+A, a capital letter", XK_a, shift, Kind::refuse},
        {"Shift+1", XK_1, shift, Kind::refuse},
        {"Shift+comma", XK_comma, shift, Kind::refuse},
        {"Shift+A with Caps Lock on", XK_a, shift | capsLock, Kind::refuse},
        {"1 alone", XK_1, 0, Kind::refuse},
        {"K alone", XK_k, 0, Kind::refuse},
        {"A with Caps Lock on", XK_a, capsLock, Kind::refuse},
        {"Return alone", XK_Return, 0, Kind::refuse},
        {"Tab alone", XK_Tab, 0, Kind::refuse},
        {"Space alone", XK_space, 0, Kind::refuse},
        {"Backspace alone", XK_BackSpace, 0, Kind::refuse},
        {"Escape alone", XK_Escape, 0, Kind::cancel},
        {"comma alone", XK_comma, 0, Kind::refuse},
        {"grave alone", XK_grave, 0, Kind::refuse},
        {"Shift alone", XK_Shift_L, shift, Kind::ignore},
        {"Right Control alone", XK_Control_R, 0, Kind::ignore},
        {"Super alone", XK_Super_L, 0, Kind::ignore},
        {"AltGr alone", XK_ISO_Level3_Shift, 0, Kind::ignore},
    };
    for (const Case& c : cases) {
        // Adds the row's description to a failure message; without it, a failed comparison in the
        // loop would not say which press it was about.
        SCOPED_TRACE(c.what);
        const HotkeyPressDecision decision = decideHotkeyPress({c.keysym, c.state});
        // A wrong kind ends the whole test, so the rows after it are not checked until this one
        // passes.
        ASSERT_EQ(decision.kind, c.kind);
        if (c.kind == Kind::accept) {
            ASSERT_TRUE(decision.shortcut.has_value());
            EXPECT_EQ(decision.shortcut->keyCode, c.keyCode);
            EXPECT_EQ(decision.shortcut->modifiers, c.modifiers);
            EXPECT_EQ(decision.shortcut->display, QString::fromUtf8(c.display));
        } else {
            // Only an accepted press may carry a shortcut; a caller can therefore not pick one up
            // from a refused, cancelled or ignored press.
            EXPECT_FALSE(decision.shortcut.has_value());
        }
        if (c.kind == Kind::refuse) {
            EXPECT_EQ(decision.logLine, typingKeyLine);
            EXPECT_EQ(decision.sentence, "Add Ctrl, Alt or Super to this key, or use a key such as F5.");
        }
    }
}

TEST(HotkeyRecordingTest, AKeyWithoutAKeyCodeIsRefusedWithItsOwnLine)
{
    // Two ways to end up without a key code: a media keysym that has none, and a press for which
    // no keysym is known. Control is held in both, so a missing modifier cannot be the reason for
    // the refusal.
    for (const std::optional<quint32> keysym : {std::optional<quint32>(XF86XK_AudioPlay), std::optional<quint32>()}) {
        const HotkeyPressDecision decision = decideHotkeyPress({keysym, control});
        EXPECT_EQ(decision.kind, Kind::refuse);
        // Only the start of the line is fixed here; whatever follows it may differ between the two
        // presses.
        EXPECT_TRUE(decision.logLine.startsWith("[Quillorna] This key cannot be used for the shortcut"))
            << decision.logLine.toStdString();
        EXPECT_EQ(decision.sentence, "This key cannot be used for the shortcut. Try another one.");
    }
}

TEST(HotkeyRecordingTest, KeyNamesCoverTheNamedAndFunctionKeysOnly)
{
    // Key codes do not follow the order of the function keys: F1 is 122 and F20 is 90. Code 2 is
    // the D key, which has no name of its own, so the lookup returns nothing rather than a letter.
    EXPECT_EQ(hotkeyKeyName(36), "↩");
    EXPECT_EQ(hotkeyKeyName(122), "F1");
    EXPECT_EQ(hotkeyKeyName(90), "F20");
    EXPECT_EQ(hotkeyKeyName(2), std::nullopt);
}

// Records what the recorder asks of the desktop.
class RecordingKeyboardCapture : public platform::KeyboardCapture
{
public:
    // Follows the convention that an empty optional means the keyboard is held, while a string is
    // the reason for the refusal. After a refusal `held` stays false.
    std::optional<QString> grab(quintptr) override
    {
        ++grabs;
        if (refuse) {
            return QStringLiteral("another program holds the keyboard");
        }
        held = true;
        return std::nullopt;
    }
    void release() override { held = false; }
    // Offers no keysym for any key, so the recorder cannot rely on the capture to identify the
    // presses these tests send.
    std::optional<quint32> unshiftedKeysym(quint32) const override { return std::nullopt; }

    bool refuse = false;
    bool held = false;
    int grabs = 0;
};

// The windows are locals of the test bodies and own their recorders, so a recorder is gone before
// the capture, the list and the log it works with are destroyed.
class HotkeyRecorderViewTest : public ::testing::Test
{
protected:
    // Qt asks with a ShortcutOverride before it delivers a key press, and this sends both in that
    // order. sendEvent returns after delivery, so a test can check the outcome on the next line.
    // The events carry no text and no scan code, only the key and its modifiers.
    void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        overrideTaken = QCoreApplication::sendEvent(target, &override) && override.isAccepted();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &event);
    }

    RecordingKeyboardCapture capture;
    // Filled by the callback each test passes in, so the format of an entry is that test's choice.
    QStringList recorded;
    testing_support::LogCapture log;
    bool overrideTaken = false;
};

TEST_F(HotkeyRecorderViewTest, WhileShownEveryKeyOfTheProgramGoesToItAndNothingElseActs)
{
    QWidget window;
    QWidget other(&window);
    // Being a child of the window, the recorder is shown and hidden with it, and that is what
    // starts and stops the recording.
    auto* recorder = new HotkeyRecorderView(
        [&](std::uint32_t code, std::uint32_t mask, const QString& display) {
            recorded << QStringLiteral("%1 %2 %3").arg(code).arg(mask).arg(display);
        },
        capture, &window);
    int quits = 0;
    QAction quit(&window);
    // Qt's META is the Super key, so this is the very combination pressed below: it has to be
    // recorded and must not quit.
    quit.setShortcut(QKeySequence(Qt::META | Qt::Key_Q));
    window.addAction(&quit);
    QObject::connect(&quit, &QAction::triggered, [&] { ++quits; });
    window.show();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_TRUE(capture.held);
    EXPECT_TRUE(platform::shortcutRecording::isActive());

    // All four go to a sibling of the recorder, not to the recorder itself. Super+Q gives code 12
    // with mask 0x0100, which is 256; bare A is refused; Shift alone is ignored; Control+Shift+D
    // gives code 2 with 0x1200, which is 4608. The second entry also shows that an accepted key
    // does not end the recording.
    press(&other, Qt::Key_Q, Qt::MetaModifier);
    press(&other, Qt::Key_A, Qt::NoModifier);
    press(&other, Qt::Key_Shift, Qt::ShiftModifier);
    press(&other, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(recorded, (QStringList {"12 256 ❖Q", "2 4608 ⌃⇧D"}));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(log.contains(typingKeyLine));

    // Hiding has to give the keyboard back and clear the program-wide recording flag, and showing
    // again has to take it up anew.
    window.hide();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(capture.held);
    EXPECT_FALSE(platform::shortcutRecording::isActive());
    window.show();
    EXPECT_TRUE(recorder->isRecording());
    // Deleted while still visible and recording, so the destructor itself must release the
    // keyboard. The window drops a deleted child from its list and will not delete it twice.
    delete recorder;
    EXPECT_FALSE(capture.held) << "destroying it lets the keyboard go";
    EXPECT_FALSE(platform::shortcutRecording::isActive());
    // F5 would be accepted without a modifier, so a recorder that still listened would add a third
    // entry.
    press(&other, Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(recorded.size(), 2);
}

TEST_F(HotkeyRecorderViewTest, ARefusedKeyIsToldToTheOwnerAndEscapeCancelsWithoutRecording)
{
    QWidget window;
    QStringList refused;
    int cancels = 0;
    auto* recorder = new HotkeyRecorderView(
        [&](std::uint32_t, std::uint32_t, const QString& display) { recorded << display; }, capture, &window);
    recorder->setOnRefuse([&](const QString& sentence) { refused << sentence; });
    recorder->setOnCancel([&] { ++cancels; });
    window.show();
    ASSERT_TRUE(recorder->isRecording());

    // Space types a character and is refused when bare; the owner gets the sentence and the
    // recording goes on for another try.
    press(&window, Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(refused, QStringList {"Add Ctrl, Alt or Super to this key, or use a key such as F5."});
    EXPECT_TRUE(recorder->isRecording());

    press(&window, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(recorded.isEmpty());
    // The window is still open here, so it is the cancel and not a hide that ended the recording.
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(capture.held);
    EXPECT_FALSE(platform::shortcutRecording::isActive());
}

// One way for a recording to end without a key: what is done to the window, and the exact log line
// that must name the cause.
struct CancelCase {
    const char* what;
    std::function<void(QWidget& window, HotkeyRecorderView& recorder)> act;
    const char* logLine;
};

// GoogleTest finds this by the type's namespace and prints the description instead of the raw
// bytes of the struct.
void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.what;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the fixture's own.
class RecorderCancelTable : public HotkeyRecorderViewTest, public ::testing::WithParamInterface<CancelCase>
{
};

// The desktop's whole keyboard is not held after the user turned away.
TEST_P(RecorderCancelTable, TheKeyboardIsLetGoAndTheOwnerToldOnce)
{
    QWidget window;
    int cancels = 0;
    auto* recorder = new HotkeyRecorderView(
        [&](std::uint32_t, std::uint32_t, const QString& display) { recorded << display; }, capture, &window);
    recorder->setOnCancel([&] { ++cancels; });
    // Short enough for the idle case to finish quickly. It runs in the other cases too, so the log
    // line is what proves that the intended cause ended the recording.
    recorder->setIdleLimit(std::chrono::milliseconds(200));
    window.show();
    ASSERT_TRUE(recorder->isRecording());
    ASSERT_TRUE(capture.held);

    GetParam().act(window, *recorder);

    // Runs the event loop so that the idle timer can fire, and returns as soon as the owner has
    // been told; ten seconds is only the upper bound for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancels == 1; }, 10000));
    EXPECT_FALSE(capture.held);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(platform::shortcutRecording::isActive());
    EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().logLine))) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(recorded.isEmpty());
    // Longer than the 200 ms limit, so a timer left running after the cancel would show up as a
    // second call.
    QTest::qWait(300);
    EXPECT_EQ(cancels, 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, RecorderCancelTable,
    ::testing::Values(CancelCase {"no key for the idle limit", [](QWidget&, HotkeyRecorderView&) {},
                          "[Quillorna] Shortcut recorder: no key for 0.2 s; recording cancelled"},
        CancelCase {"the window lost the focus",
            [](QWidget& window, HotkeyRecorderView&) {
                // Sent by hand, so the case needs no second window and no window manager to take
                // the focus away.
                QEvent deactivate(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(&window, &deactivate);
            },
            "[Quillorna] Shortcut recorder: window lost the focus; recording cancelled"},
        CancelCase {"the window was closed", [](QWidget& window, HotkeyRecorderView&) { window.close(); },
            "[Quillorna] Shortcut recorder: window closed; recording cancelled"}));

TEST_F(HotkeyRecorderViewTest, EveryKeyStartsTheIdleLimitAgain)
{
    QWidget window;
    int cancels = 0;
    auto* recorder = new HotkeyRecorderView([](std::uint32_t, std::uint32_t, const QString&) {}, capture, &window);
    recorder->setOnCancel([&] { ++cancels; });
    // Five presses 300 ms apart take 1.5 s, longer than the limit, while no single gap reaches it.
    // Bare A is a refused key, so refusals restart the limit as well. Once the presses stop, the
    // last check waits for the cancel.
    recorder->setIdleLimit(std::chrono::seconds(1));
    window.show();
    // Keys come well within the limit, for longer than it: the recording goes on.
    for (int key = 0; key < 5; ++key) {
        QTest::qWait(300);
        press(&window, Qt::Key_A, Qt::NoModifier);
    }
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancels == 1; }, 10000));
}

TEST_F(HotkeyRecorderViewTest, ARefusedGrabFallsBackToTheProgramsOwnKeysAndSaysWhy)
{
    // Has to be set before the window is shown, because showing it makes the recorder ask for the
    // keyboard.
    capture.refuse = true;
    QWidget window;
    auto* recorder = new HotkeyRecorderView(
        [&](std::uint32_t, std::uint32_t, const QString& display) { recorded << display; }, capture, &window);
    window.show();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(recorder->holdsKeyboard());
    // Compares the whole list, so the refusal must be logged exactly once and include the reason
    // the capture gave.
    EXPECT_EQ(log.linesStartingWith("[Quillorna] Shortcut recorder: keyboard grab refused"),
        QStringList {"[Quillorna] Shortcut recorder: keyboard grab refused (another program holds the keyboard); "
                     "recording only the keys this program receives"});
    // Without the grab, a key that reaches the program's own window must still be recorded.
    press(&window, Qt::Key_F7, Qt::NoModifier);
    EXPECT_EQ(recorded, QStringList {"F7"});
}

}  // namespace
