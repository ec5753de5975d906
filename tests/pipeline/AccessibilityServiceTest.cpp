/*
 * Drives the service that puts dictated text into other programs, with the desktop, the clipboard,
 * the paste keys and the time all scripted. A test sets the window in front and the clipboard,
 * calls insertText(), then advances the fake clock so that waits and restores run, and compares
 * clipboard, pastes and log. The fixture's paste handler plays the receiving program: it notes
 * what the clipboard holds at that moment and takes it. The service is made at the first call of
 * service(), so whatever it should find when it starts has to be set before that call.
 */
#include "pipeline/AccessibilityService.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedClipboard.h"
#include "platform/scripted/ScriptedKeySynthesizer.h"
#include "platform/scripted/ScriptedTrustPrompt.h"
#include "platform/scripted/ScriptedWorkspace.h"
#include "settings/AppSettings.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::ClipboardContents;
using platform::RunningApplication;
using platform::ScriptedClipboard;

// Builds a window's application from its identifier. The name is the part after the last dot, so
// org.example.Editor becomes Editor and XTerm stays as it is. A window of 0 stands for ten times
// the process number: 100 gets window 1000.
RunningApplication application(qint64 pid, const QString& identifier, quint64 window = 0)
{
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = identifier;
    app.localizedName = identifier.section(u'.', -1);
    app.windowHandle = window ? window : quint64(pid * 10);
    return app;
}

// The service on a scripted desktop; the activation wait moves the fake clock instead of
// blocking.
class AccessibilityServiceTest : public ::testing::Test
{
protected:
    AccessibilityServiceTest()
    {
        // The tests count from this delay: a paste that is taken has its restore due 1500 ms
        // later.
        settings.setClipboardRestoreDelay(1.5);
        settings.setKeepInClipboard(false);
        // The application in front takes the text at once, unless a test says otherwise.
        keys.onPaste = [this] {
            // Noted at the moment of the paste, since the clipboard may hold something else by the
            // time a test looks.
            clipboardAtPaste.append(clipboard.text().value_or(QString()));
            if (frontTakesThePaste) {
                clipboard.takenByAnotherProgram();
            }
        };
        // Some tests compare the whole log, so lines written while the fixture is set up are
        // dropped.
        log.clear();
    }

    // Makes the service on the first call and returns the same one afterwards. A test that calls
    // it without using the result does so to fix the moment at which the service first looks at
    // the desktop.
    quillorna::AccessibilityService& service()
    {
        if (!m_service) {
            m_service = std::make_unique<quillorna::AccessibilityService>(
                quillorna::AccessibilityService::Desktop {workspace, clipboard, keys, trustPrompt}, settings, clock,
                [this](std::chrono::milliseconds step) { clock.advance(step); });
        }
        return *m_service;
    }

    ClipboardContents clipboardNow() const { return clipboard.contents(); }

    testing_support::LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::FakeClock clock;
    platform::ScriptedWorkspace workspace;
    ScriptedClipboard clipboard;
    platform::ScriptedKeySynthesizer keys;
    platform::ScriptedTrustPrompt trustPrompt;
    QStringList clipboardAtPaste;
    bool frontTakesThePaste = true;
    const RunningApplication editor = application(100, QStringLiteral("org.example.Editor"));
    const RunningApplication chat = application(200, QStringLiteral("org.example.Chat"));
    // Stands for this program itself: bringing it to the front must not make it the target.
    const RunningApplication ourselves = application(300, QStringLiteral("com.quillorna.test"));

private:
    // Declared last and so destroyed first, while the clock, clipboard and workspace it was given
    // still exist.
    std::unique_ptr<quillorna::AccessibilityService> m_service;
};

TEST_F(AccessibilityServiceTest, TargetAlreadyInFrontIsVerifiedAtOnceAndPasted)
{
    workspace.setFrontmost(editor);
    clipboard.setText(QStringLiteral("before"));

    // The result says whether the text was left for the user to paste: false after a paste, true
    // when it only lies on the clipboard.
    EXPECT_FALSE(service().insertText(QStringLiteral("hello"), editor));

    // Activation is asked for even when the target is already in front; the first look then
    // confirms it, hence 0.000s in the log.
    EXPECT_EQ(workspace.activationRequests, QList<RunningApplication> {editor});
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(clipboardAtPaste, QStringList {QStringLiteral("hello")});
    // The whole log is compared, so an extra line or another order fails as well. The length is
    // that of hello, 5.
    EXPECT_EQ(log.lines(),
        (QStringList {QStringLiteral("[Murmelink] Target app: Editor (org.example.Editor)"),
            QStringLiteral("[Murmelink] Target activation verified in 0.000s"),
            QStringLiteral("[Murmelink][paste] posting Cmd+V (text len=5)"),
            QStringLiteral("[Quillorna][paste] keys: Ctrl+V (window class org.example.Editor)")}));
}

TEST_F(AccessibilityServiceTest, TargetThatComesToFrontAfterAFewLooksIsVerifiedThen)
{
    workspace.setFrontmost(chat);
    workspace.looksUntilActivated = 3;

    EXPECT_FALSE(service().insertText(QStringLiteral("hi"), editor));

    // Three looks with 25 ms between them make 0.075 s. The time is that of the fake clock, which
    // the wait function moves forward.
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink] Target activation verified in 0.075s")));
    EXPECT_EQ(keys.pastes, 1);
}

TEST_F(AccessibilityServiceTest, TargetThatNeverComesToFrontLeavesTextOnClipboardAfterTheWait)
{
    workspace.setFrontmost(chat);
    workspace.activationSucceeds = false;
    clipboard.setText(QStringLiteral("before"));

    // After 0.6 s without the target in front no keys are sent, as they would reach the chat
    // window instead. The result is true because the user has to paste.
    EXPECT_TRUE(service().insertText(QStringLiteral("hello"), editor));

    EXPECT_EQ(keys.pastes, 0);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[Murmelink] Target activation NOT verified after 0.600s — leaving on clipboard")));
    // Nothing puts the old clipboard back: the text is there for the user to paste.
    clock.advance(10s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
}

TEST_F(AccessibilityServiceTest, WithoutTargetPastesIntoWhateverIsInFrontWithoutActivating)
{
    workspace.setFrontmost(chat);

    EXPECT_FALSE(service().insertText(QStringLiteral("hello"), std::nullopt));

    // Without a target nothing is activated and no target line is logged; the keys go to the
    // window that has the focus.
    EXPECT_TRUE(workspace.activationRequests.isEmpty());
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("[Murmelink] Target app:")).isEmpty());
}

TEST_F(AccessibilityServiceTest, TargetWithoutNameOrIdentifierIsLoggedAsUnknown)
{
    RunningApplication anonymous;
    anonymous.processIdentifier = 42;
    workspace.setFrontmost(anonymous);

    service().insertText(QStringLiteral("x"), anonymous);

    EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink] Target app: unknown (?)")));
}

TEST_F(AccessibilityServiceTest, UntrustedSessionAsksForTrustAndLeavesTextOnClipboard)
{
    keys.trusted = false;
    keys.missing = QStringLiteral("This is a Wayland session.");
    workspace.setFrontmost(editor);

    // Trust is checked before anything else happens on the desktop, so no window is activated. The
    // dictation is still put on the clipboard and not lost.
    EXPECT_TRUE(service().insertText(QStringLiteral("hello"), editor));

    // What the key sender reports as missing is passed on to the prompt word for word.
    EXPECT_EQ(trustPrompt.requests, QStringList {QStringLiteral("This is a Wayland session.")});
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink] No accessibility permission")));
    EXPECT_TRUE(workspace.activationRequests.isEmpty());
    EXPECT_EQ(keys.pastes, 0);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
}

TEST_F(AccessibilityServiceTest, KeyEventsThatCannotBeMadeLeaveTextOnClipboardWithoutRestore)
{
    keys.eventsCanBeMade = false;
    clipboard.setText(QStringLiteral("before"));

    // The session is trusted, but making the key events fails. The text then stays for a manual
    // paste, so no restore may be scheduled.
    EXPECT_TRUE(service().insertText(QStringLiteral("hello"), std::nullopt));

    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral(
            "[Murmelink] Could not synthesize Cmd+V event — leaving text on clipboard for manual paste")});
    // Longer than the 1.5 s delay and the two further seconds a restore waits for a paste to be
    // taken.
    clock.advance(5s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
}

TEST_F(AccessibilityServiceTest, ASlowApplicationGetsTheDictationNotThePreviousClipboard)
{
    frontTakesThePaste = false;
    clipboard.setText(QStringLiteral("before"));

    service().insertText(QStringLiteral("hello"), std::nullopt);
    // One second past the restore delay the text is still there, because nobody has taken it.
    // Restoring at 1.5 s would have made the slow program paste "before".
    clock.advance(1500ms + 1s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));

    clipboard.takenByAnotherProgram();
    // Once the text is taken, the waiting restore notices it at its next look, within 25 ms.
    clock.advance(25ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
}

// One row of the restore table; restoredAfter is counted from the paste.
struct RestoreCase {
    const char* name;
    bool frontTakesThePaste;
    std::chrono::milliseconds restoredAfter;
};

// GoogleTest finds this by its name and prints the row's name in messages instead of its bytes.
void PrintTo(const RestoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class RestoreDelayTable : public AccessibilityServiceTest, public ::testing::WithParamInterface<RestoreCase>
{
};

// The previous clipboard comes back after the restore delay; a paste nobody takes is
// restored two seconds after it. Nothing is left waiting on the clock then.
TEST_P(RestoreDelayTable, PreviousClipboardComesBackAfterTheRestoreDelay)
{
    const RestoreCase& c = GetParam();
    frontTakesThePaste = c.frontTakesThePaste;
    clipboard.setText(QStringLiteral("before"));

    service().insertText(QStringLiteral("hello"), std::nullopt);
    // Stops one millisecond short, at 1499 ms or 3499 ms, so that a restore that comes early fails
    // here and one that comes late fails below.
    clock.advance(c.restoredAfter - 1ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    clock.advance(1ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
    // A timer left behind could change the clipboard again later.
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

// The last argument names each test after its row, so the names may hold only letters, digits and
// underscores, and no two may be alike.
INSTANTIATE_TEST_SUITE_P(Pastes, RestoreDelayTable,
    ::testing::Values(RestoreCase {"ThePasteIsTaken", true, 1500ms},
        RestoreCase {"APasteNobodyTakesIsRestoredTwoSecondsAfterTheDelay", false, 1500ms + 2000ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccessibilityServiceTest, KeepInClipboardLeavesTheDictationThere)
{
    settings.setKeepInClipboard(true);
    clipboard.setText(QStringLiteral("before"));

    // The text is pasted as usual, hence false; only the restore is left out, and the clock has
    // nothing waiting on it.
    EXPECT_FALSE(service().insertText(QStringLiteral("hello"), std::nullopt));
    clock.advance(60s);

    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(AccessibilityServiceTest, SomethingCopiedAfterThePasteIsNotOverwritten)
{
    clipboard.setText(QStringLiteral("before"));
    service().insertText(QStringLiteral("hello"), std::nullopt);

    // The clipboard changes hands before the restore is due. The restore has to notice that it no
    // longer holds the dictation and leave it alone.
    clipboard.copyFromAnotherProgram(ScriptedClipboard::textContents(QStringLiteral("copied by the user")));
    clock.advance(2s);

    EXPECT_EQ(clipboard.text(), QStringLiteral("copied by the user"));
}

TEST_F(AccessibilityServiceTest, EveryFormatOfThePreviousClipboardIsRestored)
{
    const ClipboardContents image {{{QStringLiteral("image/png"), QByteArray("\x89PNG fake image", 15)}}};
    const ClipboardContents richText {
        {{QStringLiteral("text/html"), QByteArray("<b>bold</b>")}, {QStringLiteral("text/plain"), QByteArray("bold")}}};
    const ClipboardContents nothing;

    // The empty clipboard is a case of its own: after the restore it has to be empty again, not
    // still hold the dictation.
    for (const ClipboardContents& before : {image, richText, nothing}) {
        clipboard.copyFromAnotherProgram(before);
        service().insertText(QStringLiteral("hello"), std::nullopt);
        ASSERT_EQ(clipboard.text(), QStringLiteral("hello"));
        // Past the 1.5 s delay; the paste was taken at once, so nothing holds the restore up.
        clock.advance(2s);
        EXPECT_EQ(clipboardNow(), before);
    }
}

// Reading every format of another program's large image takes long; it is started while
// the user dictates, away from the calling thread, and not again between the final text
// and the paste.
TEST_F(AccessibilityServiceTest, TheClipboardNotedDuringTheDictationIsReadAwayFromTheCallingThread)
{
    // readingsOnThePaste counts the readings started after the second look, that is, by
    // insertText() itself.
    struct Case {
        const char* name;
        bool copiedAfterTheLook;
        int readingsOnThePaste;
    };
    const ClipboardContents image {{{QStringLiteral("image/png"), QByteArray("\x89PNG fake image", 15)}}};
    const ClipboardContents copiedLater = ScriptedClipboard::textContents(QStringLiteral("copied while dictating"));
    // An unchanged clipboard needs no reading at the paste, as the one begun during the dictation
    // is used. After a new copy that reading is out of date, and exactly one more is started.
    for (const Case& c : {Case {"unchanged since the look", false, 0}, Case {"changed since the look", true, 1}}) {
        SCOPED_TRACE(c.name);
        clipboard.copyFromAnotherProgram(image);
        const int readsBefore = clipboard.contentReads;
        // Starts the reading in the background. contentReads counts the direct reads, which would
        // block the caller, and must stay the same up to the restore.
        service().rememberClipboard();
        EXPECT_EQ(clipboard.contentReads, readsBefore) << "nothing is read on the calling thread";
        // A second look at an unchanged clipboard starts no other reading.
        const int readingsAfterTheLook = clipboard.readingsStarted;
        service().rememberClipboard();
        EXPECT_EQ(clipboard.readingsStarted, readingsAfterTheLook);
        if (c.copiedAfterTheLook) {
            // Comes after the look and before the paste, so the noted contents are no longer those
            // of the clipboard.
            clipboard.copyFromAnotherProgram(copiedLater);
        }

        service().insertText(QStringLiteral("hello"), std::nullopt);
        EXPECT_EQ(clipboard.readingsStarted - readingsAfterTheLook, c.readingsOnThePaste);
        EXPECT_EQ(clipboard.contentReads, readsBefore);

        clock.advance(2s);
        // Restoring the noted image in the second case would throw away what the user copied while
        // dictating.
        EXPECT_EQ(clipboardNow(), c.copiedAfterTheLook ? copiedLater : image);
    }
}

// The owner of a large image takes long to send it: the paste does not wait for it, the
// restore does (for a while), and better the dictation left on the clipboard than the
// user's clipboard replaced by nothing.
TEST_F(AccessibilityServiceTest, APasteDoesNotWaitForTheEarlierClipboardTheRestoreDoes)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds ownerSendsAfter;
        bool restored;
    };
    const ClipboardContents image {{{QStringLiteral("image/png"), QByteArray("\x89PNG fake image", 15)}}};
    for (const Case& c : {Case {"sent while the restore waits", 5s, true}, Case {"never sent", 60s, false}}) {
        SCOPED_TRACE(c.name);
        clipboardAtPaste.clear();
        log.clear();
        clipboard.copyFromAnotherProgram(image);
        // Set before the look, so the reading is started but gets no data yet.
        clipboard.ownerSends(false);
        service().rememberClipboard();

        EXPECT_FALSE(service().insertText(QStringLiteral("hello"), std::nullopt));
        EXPECT_EQ(clipboardAtPaste, QStringList {QStringLiteral("hello")}) << "pasted without waiting";
        // Five seconds is past the restore delay but within the time the restore waits for the
        // data; after sixty seconds it has given up.
        clock.advance(c.ownerSendsAfter);
        EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
        // From here the owner answers. In the first case the restore picks the image up within 100
        // ms; in the second the data comes too late and changes nothing.
        clipboard.ownerSends(true);
        clock.advance(100ms);

        EXPECT_EQ(clipboardNow(), c.restored ? image : ScriptedClipboard::textContents(QStringLiteral("hello")));
        EXPECT_EQ(log.contains(QStringLiteral("[Quillorna][clipboard] The clipboard's earlier contents did not "
                                              "arrive in time; they are not put back")),
            !c.restored);
    }
}

// While the paste keys go out, the owner of the earlier clipboard is asked for nothing more
// (each piece of a large image keeps the X server busy); the reading goes on afterwards,
// also when no keys could be made, and the restore still gets it whole.
TEST_F(AccessibilityServiceTest, TheEarlierClipboardIsHeldBackOnlyWhileThePasteKeysGoOut)
{
    const ClipboardContents image {{{QStringLiteral("image/png"), QByteArray("\x89PNG fake image", 15)}}};
    for (const bool keysCanBeMade : {true, false}) {
        SCOPED_TRACE(keysCanBeMade ? "keys sent" : "no keys");
        keys.eventsCanBeMade = keysCanBeMade;
        // No value means that the paste handler was not called, which is something else than a
        // paste with no reading held back.
        std::optional<int> heldBackAtPaste;
        // Replaces the fixture's handler for this test, so it has to take the text itself for the
        // restore to go ahead.
        keys.onPaste = [&] {
            heldBackAtPaste = clipboard.readingsHeldBack();
            clipboard.takenByAnotherProgram();
        };
        clipboard.copyFromAnotherProgram(image);
        clipboard.ownerSends(false);
        service().rememberClipboard();

        service().insertText(QStringLiteral("hello"), std::nullopt);

        // The one reading begun by rememberClipboard() is on hold at the moment the keys go out.
        // With no keys the handler does not run.
        EXPECT_EQ(heldBackAtPaste, keysCanBeMade ? std::optional(1) : std::nullopt);
        // The hold is lifted on both ways out; if it stayed after a failed paste, the reading
        // would never finish.
        EXPECT_EQ(clipboard.readingsHeldBack(), 0);
        // With no keys the dictation stays on the clipboard, so there is no restore to check.
        if (keysCanBeMade) {
            clipboard.ownerSends(true);
            clock.advance(2s);
            EXPECT_EQ(clipboardNow(), image);
        }
    }
}

TEST_F(AccessibilityServiceTest, NothingIsReadWhenTheDictationStaysOnTheClipboard)
{
    // With the dictation kept there will be no restore, so reading the earlier contents would be
    // wasted work. Neither the look nor the paste may start one.
    settings.setKeepInClipboard(true);
    clipboard.copyFromAnotherProgram(ScriptedClipboard::textContents(QStringLiteral("before")));
    const int reads = clipboard.contentReads;

    service().rememberClipboard();
    service().insertText(QStringLiteral("hello"), std::nullopt);

    EXPECT_EQ(clipboard.contentReads, reads);
    EXPECT_EQ(clipboard.readingsStarted, 0);
}

TEST_F(AccessibilityServiceTest, OverlappingPastesRestoreTheUsersClipboardNotTheFirstDictation)
{
    clipboard.setText(QStringLiteral("the user's own text"));

    service().insertText(QStringLiteral("first dictation"), std::nullopt);
    clock.advance(500ms);
    // The clipboard holds the first dictation now. The second paste must not note that as the
    // user's text, but carry on what the first one noted.
    service().insertText(QStringLiteral("second dictation"), std::nullopt);
    // This is 1.5 s after the first paste and 1 s after the second: the first restore would be
    // due, the second is due at 2 s.
    clock.advance(1s);
    // The first paste's restore time has passed; it must not have brought anything back.
    EXPECT_EQ(clipboard.text(), QStringLiteral("second dictation"));
    clock.advance(1s);

    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's own text"));
}

TEST_F(AccessibilityServiceTest, UserCopyBetweenTwoPastesIsWhatTheSecondRestores)
{
    clipboard.setText(QStringLiteral("old"));
    service().insertText(QStringLiteral("first dictation"), std::nullopt);
    // A copy between the pastes replaces what the first one noted, so the second has to note the
    // clipboard anew and not carry "old" on.
    clipboard.copyFromAnotherProgram(ScriptedClipboard::textContents(QStringLiteral("new copy")));
    service().insertText(QStringLiteral("second dictation"), std::nullopt);
    clock.advance(2s);

    EXPECT_EQ(clipboard.text(), QStringLiteral("new copy"));
}

// One row of the table of windows. A null windowClass means that no window is in front.
struct PasteKeysCase {
    const char* windowClass;
    platform::PasteKeys keys;
    const char* keysName;
};

void PrintTo(const PasteKeysCase& c, std::ostream* out)
{
    *out << (c.windowClass ? c.windowClass : "no window");
}

class PasteKeysTable : public AccessibilityServiceTest, public ::testing::WithParamInterface<PasteKeysCase>
{
};

// Terminals read Control+V as a key of their own: the text would never arrive.
TEST_P(PasteKeysTable, ThePasteKeysFollowTheWindowInFrontAndTheClipboardComesBackAfterwards)
{
    const PasteKeysCase& c = GetParam();
    // With no class the workspace is left as it was made, with nothing set in front.
    if (c.windowClass) {
        workspace.setFrontmost(application(400, QString::fromUtf8(c.windowClass)));
    }
    clipboard.setText(QStringLiteral("before"));

    EXPECT_FALSE(service().insertText(QStringLiteral("ls -la"), std::nullopt));

    // Compares the whole list, so one paste with the right keys is expected and no second try with
    // others.
    EXPECT_EQ(keys.pastedWith, std::vector<platform::PasteKeys> {c.keys});
    EXPECT_EQ(clipboardAtPaste, QStringList {QStringLiteral("ls -la")});
    // xterm pastes the primary selection: it holds the text too.
    EXPECT_EQ(clipboard.selectionText,
        c.keys == platform::PasteKeys::shiftInsert ? std::optional<QString>(QStringLiteral("ls -la")) : std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("[Quillorna][paste] keys: %1 (window class %2)")
                                 .arg(QString::fromUtf8(c.keysName),
                                     c.windowClass ? QString::fromUtf8(c.windowClass) : QStringLiteral("unknown"))))
        << log.lines().join(u'\n').toStdString();
    // Exactly the restore delay: the other paste keys do not change when the clipboard comes back.
    clock.advance(1500ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
}

// The row without a window shows the default, Ctrl+V. The last row begins with XTerm and still
// gets Ctrl+V, so a match on the beginning of the name would fail.
INSTANTIATE_TEST_SUITE_P(Windows, PasteKeysTable,
    ::testing::Values(PasteKeysCase {"org.example.Editor", platform::PasteKeys::controlV, "Ctrl+V"},
        PasteKeysCase {nullptr, platform::PasteKeys::controlV, "Ctrl+V"},
        PasteKeysCase {"Xfce4-terminal", platform::PasteKeys::controlShiftV, "Ctrl+Shift+V"},
        PasteKeysCase {"Gnome-terminal", platform::PasteKeys::controlShiftV, "Ctrl+Shift+V"},
        PasteKeysCase {"konsole", platform::PasteKeys::controlShiftV, "Ctrl+Shift+V"},
        PasteKeysCase {"kitty", platform::PasteKeys::controlShiftV, "Ctrl+Shift+V"},
        PasteKeysCase {"Alacritty", platform::PasteKeys::controlShiftV, "Ctrl+Shift+V"},
        PasteKeysCase {"XTerm", platform::PasteKeys::shiftInsert, "Shift+Insert"},
        PasteKeysCase {"UXTerm", platform::PasteKeys::shiftInsert, "Shift+Insert"},
        // Only whole class names count.
        PasteKeysCase {"XTermNotes", platform::PasteKeys::controlV, "Ctrl+V"}));

// xterm and its kin paste the primary selection, which the paste takes over: what the
// user had selected comes back after the delay as the clipboard does, unless the user
// selected something else meanwhile. Other windows leave the selection alone.
TEST_F(AccessibilityServiceTest, ThePrimarySelectionComesBackAfterAPasteThatTookItOver)
{
    // selectionReadings tells how often the selection may be read: once when the paste takes it
    // over and will give it back, otherwise not at all.
    struct Case {
        const char* name;
        const char* windowClass;
        bool keepInClipboard;
        bool userSelectsAfterThePaste;
        QString selectionAfterTheRestore;
        int selectionReadings;
    };
    const QString selected = QStringLiteral("selected by the user");
    const QString selectedLater = QStringLiteral("selected after the paste");
    // With the dictation kept, the selection keeps the dictation too and is not read. The editor
    // is pasted into with Ctrl+V, so the user's selection is not touched.
    const Case cases[] = {
        {"xterm", "XTerm", false, false, selected, 1},
        {"urxvt", "URxvt", false, false, selected, 1},
        {"selected again after the paste", "XTerm", false, true, selectedLater, 1},
        {"dictation kept on the clipboard", "XTerm", true, false, QStringLiteral("ls -la"), 0},
        {"an editor", "org.example.Editor", false, false, selected, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setKeepInClipboard(c.keepInClipboard);
        workspace.setFrontmost(application(400, QString::fromUtf8(c.windowClass)));
        clipboard.setText(QStringLiteral("before"));
        clipboard.selectInAnotherProgram(ScriptedClipboard::textContents(selected));
        // The counter runs on over the cases, so each one compares the difference.
        const int readingsBefore = clipboard.selectionReadingsStarted;

        EXPECT_FALSE(service().insertText(QStringLiteral("ls -la"), std::nullopt));
        if (c.userSelectsAfterThePaste) {
            // Makes the user the owner of a new selection before the restore, which then has to
            // leave it alone while the clipboard still comes back.
            clipboard.selectInAnotherProgram(ScriptedClipboard::textContents(selectedLater));
        }
        clock.advance(1500ms);

        EXPECT_EQ(clipboard.selectionContents(), ScriptedClipboard::textContents(c.selectionAfterTheRestore));
        EXPECT_EQ(clipboard.text(), c.keepInClipboard ? QStringLiteral("ls -la") : QStringLiteral("before"));
        EXPECT_EQ(clipboard.selectionReadingsStarted - readingsBefore, c.selectionReadings);
        EXPECT_EQ(clock.pendingWorkCount(), 0);
    }
}

// A second paste while the first one's restore is pending: the selection holds the first
// dictation, and the user's own selection is what comes back, whatever keys the second
// paste uses.
TEST_F(AccessibilityServiceTest, OverlappingPastesRestoreTheUsersSelectionNotTheFirstDictation)
{
    // The second paste goes once to a terminal that takes the selection and once to an editor that
    // does not. In the editor case the selection still holds the first dictation and has to be put
    // back all the same.
    for (const char* secondWindowClass : {"XTerm", "org.example.Editor"}) {
        SCOPED_TRACE(secondWindowClass);
        const ClipboardContents selected = ScriptedClipboard::textContents(QStringLiteral("the user's selection"));
        clipboard.selectInAnotherProgram(selected);
        workspace.setFrontmost(application(400, QStringLiteral("XTerm")));
        service().insertText(QStringLiteral("first dictation"), std::nullopt);
        clock.advance(500ms);
        workspace.setFrontmost(application(500, QString::fromUtf8(secondWindowClass)));
        service().insertText(QStringLiteral("second dictation"), std::nullopt);
        // Now 1.5 s after the first paste, when its own restore would be due. The restore of the
        // second paste follows at 2 s and brings the selection back.
        clock.advance(1s);
        EXPECT_NE(clipboard.selectionContents(), selected) << "the first paste's restore is not the one that runs";
        clock.advance(1s);

        EXPECT_EQ(clipboard.selectionContents(), selected);
    }
}

// The owner of the earlier selection may be slow to send it: the restore waits for it a
// while, then says it is not put back, and the clipboard comes back all the same.
TEST_F(AccessibilityServiceTest, TheRestoreWaitsAWhileForTheEarlierSelection)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds ownerSendsAfter;
        bool restored;
    };
    const ClipboardContents selected = ScriptedClipboard::textContents(QStringLiteral("the user's selection"));
    for (const Case& c : {Case {"sent while the restore waits", 5s, true}, Case {"never sent", 60s, false}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        clipboard.setText(QStringLiteral("before"));
        clipboard.selectInAnotherProgram(selected);
        // The owner holds its data back from before the paste, so the reading begun by
        // insertText() stays open.
        clipboard.selectionOwnerSends(false);
        workspace.setFrontmost(application(400, QStringLiteral("XTerm")));

        EXPECT_FALSE(service().insertText(QStringLiteral("ls -la"), std::nullopt));
        // Five seconds falls within the wait of the restore, sixty seconds after its end.
        clock.advance(c.ownerSendsAfter);
        clipboard.selectionOwnerSends(true);
        clock.advance(100ms);

        EXPECT_EQ(clipboard.selectionContents(),
            c.restored ? selected : ScriptedClipboard::textContents(QStringLiteral("ls -la")));
        // The clipboard is expected in both cases: a selection that never arrives must not cost
        // the user the clipboard as well.
        EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
        EXPECT_EQ(log.contains(QStringLiteral("[Quillorna][clipboard] The primary selection's earlier contents did "
                                              "not arrive in time; they are not put back")),
            !c.restored);
    }
}

// Owners that never say which formats they have (or take long to) hold back the questions
// that must go out before the paste takes both clipboards over: the paste waits for them
// on the event loop, never on the calling thread, and for both at once, one wait in all.
TEST_F(AccessibilityServiceTest, APasteWaitsForSilentOwnersWithoutBlockingAndForBothAtOnce)
{
    // pastedAfter is the time on the fake clock from insertText() to the paste keys.
    struct Case {
        const char* name;
        bool clipboardOwnerSilent;
        bool selectionOwnerSilent;
        // When the silent owners speak; never within the wait when not set.
        std::optional<std::chrono::milliseconds> ownersSpeakAfter;
        std::chrono::milliseconds pastedAfter;
    };
    // One silent owner costs 1000 ms, and so do two; waiting for one after the other would take
    // 2000 ms. Owners that speak at 300 ms are noticed at the next look, at 325 ms.
    const Case cases[] = {
        {"both silent", true, true, std::nullopt, 1000ms},
        {"the clipboard's owner silent", true, false, std::nullopt, 1000ms},
        {"the selection's owner silent", false, true, std::nullopt, 1000ms},
        {"both speak after a while", true, true, 300ms, 325ms},
    };
    const ClipboardContents copied = ScriptedClipboard::textContents(QStringLiteral("the user's copy"));
    const ClipboardContents selected = ScriptedClipboard::textContents(QStringLiteral("the user's selection"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboardAtPaste.clear();
        // The counter lives as long as the fixture, and the loop below ends on its first paste, so
        // it has to start from zero in each case.
        keys.pastes = 0;
        workspace.setFrontmost(application(400, QStringLiteral("XTerm")));
        clipboard.copyFromAnotherProgram(copied);
        clipboard.selectInAnotherProgram(selected);
        // Has to follow the copy and the selection and precede the paste, so that the paste meets
        // owners that have not yet named their formats.
        clipboard.ownerListsFormats(!c.clipboardOwnerSilent);
        clipboard.selectionOwnerListsFormats(!c.selectionOwnerSilent);

        // Returns false although nothing has been pasted yet: the paste is under way, and the user
        // has nothing to do.
        EXPECT_FALSE(service().insertText(QStringLiteral("ls -la"), std::nullopt));

        EXPECT_EQ(clipboard.longestWaitAskedFor(), 0ms) << "the calling thread never waits for an owner";
        EXPECT_EQ(keys.pastes, 0);
        // Taking the clipboard over now would cut off the owner before it could be asked, and its
        // contents would be lost.
        EXPECT_EQ(clipboardNow(), copied) << "not taken over before the questions went out";
        std::chrono::milliseconds waited = 0ms;
        // Moves the clock in steps of 25 ms up to the paste. The limit of 5 s ends the loop when a
        // paste never comes, and the comparison below then fails.
        while (keys.pastes == 0 && waited < 5s) {
            // At 300 ms the owners speak first and the clock moves afterwards, so the paste is
            // seen when waited is 325 ms.
            if (c.ownersSpeakAfter && waited == *c.ownersSpeakAfter) {
                clipboard.ownerListsFormats(true);
                clipboard.selectionOwnerListsFormats(true);
            }
            clock.advance(25ms);
            waited += 25ms;
        }
        EXPECT_EQ(waited, c.pastedAfter);
        EXPECT_EQ(clipboardAtPaste, QStringList {QStringLiteral("ls -la")});
        EXPECT_EQ(clipboard.selectionText, QStringLiteral("ls -la"));

        // What they were asked for arrives later; the restore waits for it.
        clipboard.ownerListsFormats(true);
        clipboard.selectionOwnerListsFormats(true);
        // The restore delay runs from the paste and not from the call of insertText(), so the time
        // spent waiting does not shorten it.
        clock.advance(1500ms);
        EXPECT_EQ(clipboardNow(), copied);
        EXPECT_EQ(clipboard.selectionContents(), selected);
        EXPECT_EQ(clock.pendingWorkCount(), 0);
    }
}

// A paste that comes while an earlier one still waits for silent owners: the earlier one
// goes out first, then this one, and what the user had is what comes back.
TEST_F(AccessibilityServiceTest, APasteThatComesWhileAnotherWaitsForSilentOwnersFollowsIt)
{
    const ClipboardContents copied = ScriptedClipboard::textContents(QStringLiteral("the user's copy"));
    clipboard.copyFromAnotherProgram(copied);
    clipboard.ownerListsFormats(false);

    EXPECT_FALSE(service().insertText(QStringLiteral("first dictation"), std::nullopt));
    // Half of the 1000 ms wait has passed, so the first paste is still open when the second
    // arrives.
    clock.advance(500ms);
    EXPECT_FALSE(service().insertText(QStringLiteral("second dictation"), std::nullopt));
    // The second call sends the first paste out at once instead of letting its wait run to the
    // end. This keeps the dictations in the order they were spoken.
    EXPECT_EQ(clipboardAtPaste, QStringList {QStringLiteral("first dictation")});
    // Gives the second paste time for a wait of its own; by now it has gone out too.
    clock.advance(1s);
    EXPECT_EQ(clipboardAtPaste, (QStringList {QStringLiteral("first dictation"), QStringLiteral("second dictation")}));
    clipboard.ownerListsFormats(true);
    clock.advance(1500ms);

    // The second paste meets the first dictation on the clipboard and still has to bring back what
    // the user had copied.
    EXPECT_EQ(clipboardNow(), copied);
    EXPECT_EQ(clipboard.longestWaitAskedFor(), 0ms);
}

// An owner that sends its text at once and another format of it at a trickle: the text is
// put back when the restore stops waiting, the format that did not arrive is left out, and
// the same for the primary selection.
TEST_F(AccessibilityServiceTest, TheFormatsThatArrivedAreRestoredWhateverASlowerOneDoes)
{
    // formatsSent is how many formats arrive, counted from the front: with 1 the plain text comes
    // and the HTML does not.
    struct Case {
        const char* name;
        qsizetype formatsSent;
        bool restored;
    };
    const ClipboardContents copied {{{QStringLiteral("text/plain"), QByteArray("the user's copy")},
        {QStringLiteral("text/html"), QByteArray("<b>the user's copy</b>")}}};
    const ClipboardContents selected {{{QStringLiteral("text/plain"), QByteArray("the user's selection")},
        {QStringLiteral("text/html"), QByteArray("<i>the user's selection</i>")}}};
    for (const Case& c : {Case {"the text arrived", 1, true}, Case {"nothing arrived", 0, false}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        workspace.setFrontmost(application(400, QStringLiteral("XTerm")));
        clipboard.copyFromAnotherProgram(copied);
        clipboard.selectInAnotherProgram(selected);
        // Set before the look, as the reading starts there.
        clipboard.ownerSendsOnlyTheFirst(c.formatsSent);
        clipboard.selectionOwnerSendsOnlyTheFirst(c.formatsSent);
        service().rememberClipboard();

        EXPECT_FALSE(service().insertText(QStringLiteral("ls -la"), std::nullopt));
        // Long enough for the restore to stop waiting and settle for what it has.
        clock.advance(60s);

        const ClipboardContents dictation = ScriptedClipboard::textContents(QStringLiteral("ls -la"));
        // One format is enough for a restore, and only that one is put back. With none the
        // dictation stays, since an empty clipboard would help nobody.
        EXPECT_EQ(clipboardNow(), c.restored ? ClipboardContents {{copied.formats.first()}} : dictation);
        EXPECT_EQ(
            clipboard.selectionContents(), c.restored ? ClipboardContents {{selected.formats.first()}} : dictation);
        // The message belongs to the case where nothing arrived; a restore with some formats
        // missing does not log it.
        EXPECT_EQ(log.contains(QStringLiteral("[Quillorna][clipboard] The clipboard's earlier contents did not "
                                              "arrive in time; they are not put back")),
            !c.restored)
            << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(clock.pendingWorkCount(), 0);
        // The owners send again, so the next case does not begin with the limit of this one.
        clipboard.ownerSends(true);
        clipboard.selectionOwnerSends(true);
    }
}

TEST_F(AccessibilityServiceTest, LoggedLengthCountsUserPerceivedCharacters)
{
    // "é" as e + combining acute, and a family emoji made of several code points.
    const QString text = QStringLiteral("e\u0301t\u00e9 \U0001F468\u200D\U0001F469\u200D\U0001F467");

    service().insertText(text, std::nullopt);

    // The five are the accented e, t, the accented e in one code point, the space and the family.
    // QString::size() would give 13, since the combining accent counts by itself and the emoji
    // takes eight units.
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink][paste] posting Cmd+V (text len=5)")));
}

TEST_F(AccessibilityServiceTest, LastTargetFollowsActivationsOfOtherApplicationsOnly)
{
    workspace.setFrontmost(editor);
    // This first call makes the service, which takes the application already in front as its
    // target without waiting for an activation.
    EXPECT_EQ(service().lastTargetApp(), editor);

    workspace.bringToFront(chat);
    EXPECT_EQ(service().lastTargetApp(), chat);
    workspace.bringToFront(ourselves);
    // Our own window coming to the front, such as the settings, must not replace the target, or
    // the next paste would go to this program.
    EXPECT_EQ(service().lastTargetApp(), chat);
}

TEST_F(AccessibilityServiceTest, StartsWithoutTargetWhenThisProgramIsInFront)
{
    workspace.setFrontmost(ourselves);

    // Our own program does not count as a target at the start either, so there is none until
    // another application comes to the front.
    EXPECT_EQ(service().lastTargetApp(), std::nullopt);
}

TEST_F(AccessibilityServiceTest, PastingIntoFrontmostWhileOwnWindowIsInFrontGoesToTheLastOtherApplication)
{
    workspace.setFrontmost(editor);
    // Called just to make the service while the editor is in front, so that it is noted before our
    // own window covers it.
    service();
    workspace.bringToFront(ourselves);

    // The result has three values: none when there was no application to paste into, false after a
    // paste, and true when the text was left on the clipboard.
    EXPECT_EQ(service().insertTextIntoFrontmost(QStringLiteral("again")), std::optional<bool>(false));

    EXPECT_EQ(workspace.activationRequests, QList<RunningApplication> {editor});
    EXPECT_EQ(keys.pastes, 1);
}

TEST_F(AccessibilityServiceTest, PastingIntoFrontmostWithNoWindowAnywhereDoesNothing)
{
    for (const std::optional<RunningApplication>& inFront :
        {std::optional<RunningApplication>(), std::optional(ourselves)}) {
        SCOPED_TRACE(inFront ? "this program in front" : "nothing in front");
        workspace.setFrontmost(inFront);
        // A new service for each round, made after the front window is set, so that no target
        // noted in the other round is used.
        quillorna::AccessibilityService fresh(
            quillorna::AccessibilityService::Desktop {workspace, clipboard, keys, trustPrompt}, settings, clock,
            [this](std::chrono::milliseconds step) { clock.advance(step); });
        const quint64 clipboardChanges = clipboard.changeCount();

        EXPECT_EQ(fresh.insertTextIntoFrontmost(QStringLiteral("again")), std::nullopt);

        EXPECT_EQ(keys.pastes, 0);
        EXPECT_TRUE(workspace.activationRequests.isEmpty());
        // With no target the clipboard is not touched at all, unlike a failed paste, which leaves
        // the text there.
        EXPECT_EQ(clipboard.changeCount(), clipboardChanges);
    }
}

TEST_F(AccessibilityServiceTest, PastingIntoFrontmostTakesTheApplicationInFront)
{
    workspace.setFrontmost(editor);
    service();
    // The editor is the noted target by now, but another application is in front when the paste is
    // asked for. The one in front wins and becomes the last target.
    workspace.setFrontmost(chat);

    service().insertTextIntoFrontmost(QStringLiteral("again"));

    EXPECT_EQ(workspace.activationRequests, QList<RunningApplication> {chat});
    EXPECT_EQ(service().lastTargetApp(), chat);
}

}  // namespace
