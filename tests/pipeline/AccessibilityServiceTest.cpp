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
        settings.setClipboardRestoreDelay(1.5);
        settings.setKeepInClipboard(false);
        // The application in front takes the text at once, unless a test says otherwise.
        keys.onPaste = [this] {
            clipboardAtPaste.append(clipboard.text().value_or(QString()));
            if (frontTakesThePaste) {
                clipboard.takenByAnotherProgram();
            }
        };
        log.clear();
    }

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
    const RunningApplication ourselves = application(300, QStringLiteral("com.quillorna.test"));

private:
    std::unique_ptr<quillorna::AccessibilityService> m_service;
};

TEST_F(AccessibilityServiceTest, TargetAlreadyInFrontIsVerifiedAtOnceAndPasted)
{
    workspace.setFrontmost(editor);
    clipboard.setText(QStringLiteral("before"));

    EXPECT_FALSE(service().insertText(QStringLiteral("hello"), editor));

    EXPECT_EQ(workspace.activationRequests, QList<RunningApplication> {editor});
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(clipboardAtPaste, QStringList {QStringLiteral("hello")});
    EXPECT_EQ(log.lines(),
        (QStringList {QStringLiteral("[Murmelink] Target app: Editor (org.example.Editor)"),
            QStringLiteral("[Murmelink] Target activation verified in 0.000s"),
            QStringLiteral("[Murmelink][paste] posting Cmd+V (text len=5)")}));
}

TEST_F(AccessibilityServiceTest, TargetThatComesToFrontAfterAFewLooksIsVerifiedThen)
{
    workspace.setFrontmost(chat);
    workspace.looksUntilActivated = 3;

    EXPECT_FALSE(service().insertText(QStringLiteral("hi"), editor));

    EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink] Target activation verified in 0.075s")));
    EXPECT_EQ(keys.pastes, 1);
}

TEST_F(AccessibilityServiceTest, TargetThatNeverComesToFrontLeavesTextOnClipboardAfterTheWait)
{
    workspace.setFrontmost(chat);
    workspace.activationSucceeds = false;
    clipboard.setText(QStringLiteral("before"));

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

    EXPECT_TRUE(service().insertText(QStringLiteral("hello"), editor));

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

    EXPECT_TRUE(service().insertText(QStringLiteral("hello"), std::nullopt));

    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral(
            "[Murmelink] Could not synthesize Cmd+V event — leaving text on clipboard for manual paste")});
    clock.advance(5s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
}

TEST_F(AccessibilityServiceTest, PreviousClipboardComesBackAfterTheRestoreDelay)
{
    clipboard.setText(QStringLiteral("before"));

    service().insertText(QStringLiteral("hello"), std::nullopt);
    clock.advance(1499ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    clock.advance(1ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
}

TEST_F(AccessibilityServiceTest, ASlowApplicationGetsTheDictationNotThePreviousClipboard)
{
    frontTakesThePaste = false;
    clipboard.setText(QStringLiteral("before"));

    service().insertText(QStringLiteral("hello"), std::nullopt);
    clock.advance(1500ms + 1s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));

    clipboard.takenByAnotherProgram();
    clock.advance(25ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
}

TEST_F(AccessibilityServiceTest, APasteNobodyTakesIsRestoredTwoSecondsAfterTheDelay)
{
    frontTakesThePaste = false;
    clipboard.setText(QStringLiteral("before"));

    service().insertText(QStringLiteral("hello"), std::nullopt);
    clock.advance(1500ms + 1999ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    clock.advance(1ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(AccessibilityServiceTest, KeepInClipboardLeavesTheDictationThere)
{
    settings.setKeepInClipboard(true);
    clipboard.setText(QStringLiteral("before"));

    EXPECT_FALSE(service().insertText(QStringLiteral("hello"), std::nullopt));
    clock.advance(60s);

    EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(AccessibilityServiceTest, SomethingCopiedAfterThePasteIsNotOverwritten)
{
    clipboard.setText(QStringLiteral("before"));
    service().insertText(QStringLiteral("hello"), std::nullopt);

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

    for (const ClipboardContents& before : {image, richText, nothing}) {
        clipboard.copyFromAnotherProgram(before);
        service().insertText(QStringLiteral("hello"), std::nullopt);
        ASSERT_EQ(clipboard.text(), QStringLiteral("hello"));
        clock.advance(2s);
        EXPECT_EQ(clipboardNow(), before);
    }
}

// Reading every format of another program's large image takes long; it is done while the
// user dictates, not between the final text and the paste.
TEST_F(AccessibilityServiceTest, TheClipboardNotedDuringTheDictationIsNotReadOnThePaste)
{
    struct Case {
        const char* name;
        bool copiedAfterTheLook;
        int readsOnThePaste;
    };
    const ClipboardContents image {{{QStringLiteral("image/png"), QByteArray("\x89PNG fake image", 15)}}};
    const ClipboardContents copiedLater = ScriptedClipboard::textContents(QStringLiteral("copied while dictating"));
    for (const Case& c : {Case {"unchanged since the look", false, 0}, Case {"changed since the look", true, 1}}) {
        SCOPED_TRACE(c.name);
        clipboard.copyFromAnotherProgram(image);
        service().rememberClipboard();
        // A second look at an unchanged clipboard reads nothing.
        const int readsAfterTheLook = clipboard.contentReads;
        service().rememberClipboard();
        EXPECT_EQ(clipboard.contentReads, readsAfterTheLook);
        if (c.copiedAfterTheLook) {
            clipboard.copyFromAnotherProgram(copiedLater);
        }

        service().insertText(QStringLiteral("hello"), std::nullopt);
        EXPECT_EQ(clipboard.contentReads - readsAfterTheLook, c.readsOnThePaste);

        clock.advance(2s);
        EXPECT_EQ(clipboardNow(), c.copiedAfterTheLook ? copiedLater : image);
    }
}

TEST_F(AccessibilityServiceTest, NothingIsReadWhenTheDictationStaysOnTheClipboard)
{
    settings.setKeepInClipboard(true);
    clipboard.copyFromAnotherProgram(ScriptedClipboard::textContents(QStringLiteral("before")));
    const int reads = clipboard.contentReads;

    service().rememberClipboard();
    service().insertText(QStringLiteral("hello"), std::nullopt);

    EXPECT_EQ(clipboard.contentReads, reads);
}

TEST_F(AccessibilityServiceTest, OverlappingPastesRestoreTheUsersClipboardNotTheFirstDictation)
{
    clipboard.setText(QStringLiteral("the user's own text"));

    service().insertText(QStringLiteral("first dictation"), std::nullopt);
    clock.advance(500ms);
    service().insertText(QStringLiteral("second dictation"), std::nullopt);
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
    clipboard.copyFromAnotherProgram(ScriptedClipboard::textContents(QStringLiteral("new copy")));
    service().insertText(QStringLiteral("second dictation"), std::nullopt);
    clock.advance(2s);

    EXPECT_EQ(clipboard.text(), QStringLiteral("new copy"));
}

TEST_F(AccessibilityServiceTest, LoggedLengthCountsUserPerceivedCharacters)
{
    // "é" as e + combining acute, and a family emoji made of several code points.
    const QString text = QStringLiteral("e\u0301t\u00e9 \U0001F468\u200D\U0001F469\u200D\U0001F467");

    service().insertText(text, std::nullopt);

    EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink][paste] posting Cmd+V (text len=5)")));
}

TEST_F(AccessibilityServiceTest, LastTargetFollowsActivationsOfOtherApplicationsOnly)
{
    workspace.setFrontmost(editor);
    EXPECT_EQ(service().lastTargetApp(), editor);

    workspace.bringToFront(chat);
    EXPECT_EQ(service().lastTargetApp(), chat);
    workspace.bringToFront(ourselves);
    EXPECT_EQ(service().lastTargetApp(), chat);
}

TEST_F(AccessibilityServiceTest, StartsWithoutTargetWhenThisProgramIsInFront)
{
    workspace.setFrontmost(ourselves);

    EXPECT_EQ(service().lastTargetApp(), std::nullopt);
}

TEST_F(AccessibilityServiceTest, PastingIntoFrontmostWhileOwnWindowIsInFrontGoesToTheLastOtherApplication)
{
    workspace.setFrontmost(editor);
    service();
    workspace.bringToFront(ourselves);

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
        quillorna::AccessibilityService fresh(
            quillorna::AccessibilityService::Desktop {workspace, clipboard, keys, trustPrompt}, settings, clock,
            [this](std::chrono::milliseconds step) { clock.advance(step); });
        const quint64 clipboardChanges = clipboard.changeCount();

        EXPECT_EQ(fresh.insertTextIntoFrontmost(QStringLiteral("again")), std::nullopt);

        EXPECT_EQ(keys.pastes, 0);
        EXPECT_TRUE(workspace.activationRequests.isEmpty());
        EXPECT_EQ(clipboard.changeCount(), clipboardChanges);
    }
}

TEST_F(AccessibilityServiceTest, PastingIntoFrontmostTakesTheApplicationInFront)
{
    workspace.setFrontmost(editor);
    service();
    workspace.setFrontmost(chat);

    service().insertTextIntoFrontmost(QStringLiteral("again"));

    EXPECT_EQ(workspace.activationRequests, QList<RunningApplication> {chat});
    EXPECT_EQ(service().lastTargetApp(), chat);
}

}  // namespace
