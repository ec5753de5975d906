// Whole dictations on the private desktop: the real shortcut, delivery, clipboard, profile
// matching and overlay, with a scripted speech engine in place of the microphone.

#include "DesktopFixture.h"

#include "pipeline/AccessibilityService.h"
#include "pipeline/DictationManager.h"
#include "pipeline/DictationOverlayController.h"
#include "pipeline/HotkeyService.h"
#include "pipeline/ProfileMatcher.h"
#include "platform/Clock.h"
#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/linux/QtClipboard.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedTrustPrompt.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeySynthesizer.h"
#include "settings/AppSettings.h"
#include "support/FakeDictationServices.h"
#include "support/FakeEngines.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

using namespace std::chrono_literals;
using testing_support::DesktopTest;
using testing_support::TargetWindow;

// The desktop services and a dictation manager on them, made once a target is in front.
class DictationOnDesktopTest : public DesktopTest
{
protected:
    // The base SetUp leaves by GTEST_SKIP or FAIL, which return from that function alone, so
    // control comes back here either way. The check after the call must come before anything that
    // uses `connection`, which is still null when the desktop is not running.
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // With 0.3 s the restore falls due before the overlay hides at 0.8 s. The
        // keep-in-clipboard test relies on that order, so a longer delay here has to stay below
        // that time.
        settings.setClipboardRestoreDelay(0.3);
        // These three need the X connection that the base SetUp has just looked up, so they are
        // made here and not as plain members.
        workspace = std::make_unique<platform::x11::X11Workspace>(*connection);
        keys = std::make_unique<platform::x11::XTestKeySynthesizer>(*connection);
        keyboard = std::make_unique<platform::x11::X11GlobalKeyboard>(*connection);
    }

    // googletest calls this after a skipped or failed SetUp too; the pointers are then still null
    // and resetting them does nothing.
    void TearDown() override
    {
        // The manager was given plain pointers to delivery and hotkeys, so it has to go first.
        // From here on `speech`, `matcher` and `overlay` dangle, because what they point to was
        // handed over to the manager.
        manager.reset();
        hotkeys.reset();
        delivery.reset();
    }

    // The program as it starts: delivery follows the application in front from now on.
    void startProgram()
    {
        // The wait given to the service sleeps on the calling thread, so the event loop does not
        // turn during a step.
        delivery = std::make_unique<quillorna::AccessibilityService>(
            quillorna::AccessibilityService::Desktop {*workspace, clipboard, *keys, trustPrompt}, settings,
            platform::Clock::system(),
            [](std::chrono::milliseconds step) { QThread::msleep(static_cast<unsigned long>(step.count())); });
        hotkeys = std::make_unique<quillorna::HotkeyService>(settings, *keyboard, notifications);

        quillorna::DictationManager::Engines engines;
        auto engine = std::make_unique<testing_support::FakePlainEngine>(quillorna::STTEngineType::appleSpeech);
        // The plain pointer is taken before the move hands the engine over; it lets a test script
        // what is heard while the manager's side owns the engine.
        speech = engine.get();
        engines.appleSpeech = std::move(engine);
        // Delivery and hotkeys must exist before this call, since the manager receives their bare
        // addresses.
        manager = fakes.makeManager(settings, std::move(engines),
            {.delivery = delivery.get(),
                .shortcut = hotkeys.get(),
                .makeProfileMatcher =
                    [this] {
                        auto made = std::make_unique<quillorna::ProfileMatcher>(settings, *workspace);
                        // Kept for the tests to look at; ownership leaves with the return value.
                        // It stays null until the manager calls this factory.
                        matcher = made.get();
                        return made;
                    },
                .makeOverlay =
                    [this] {
                        auto made = std::make_unique<quillorna::DictationOverlayController>(
                            &platform::OverlayPanel::create, platform::Clock::system());
                        // Null until the manager asks for an overlay, which is why a test checks
                        // the pointer before asking for its panel.
                        overlay = made.get();
                        return made;
                    }});
        manager->setup();
    }

    // True speaks for the xdotool run alone, not for the program having acted on the keys. Callers
    // therefore wait for an effect, such as the engine transcribing.
    bool pressShortcut() { return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+d")}); }

    // Start with the shortcut, let the engine hear `text`, stop with the shortcut.
    void dictateWithShortcut(const QString& text)
    {
        ASSERT_TRUE(pressShortcut());
        // Text may only be fed once the engine is listening; the first key press is handled on a
        // later turn of the event loop.
        ASSERT_TRUE(waitFor([&] { return speech->transcribing; })) << manager->statusText().toStdString();
        speech->emitResult(text, false);
        // Set before the second press, because the stop which that press sets off reads it.
        speech->stopResult = text;
        ASSERT_TRUE(pressShortcut());
        // The count is exact, so this helper serves one dictation per started program: a second
        // would bring it to 2 and the wait would time out. It returns once the engine has stopped,
        // which can be before the text is delivered, so tests wait for the delivery themselves.
        ASSERT_TRUE(waitFor([&] { return speech->stopCount == 1; }));
    }

    // Declared first, so it is built before the services below and destroyed after them.
    testing_support::LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    // Built from the three members above, which must stay declared ahead of it.
    quillorna::AppSettings settings {defaults, updater, application};
    // The manager's statistics, last dictation, language model and translation.
    testing_support::FakeDictationServices fakes {defaults, platform::Clock::system()};
    quillorna::LastDictationStore& lastDictation = fakes.lastDictation;
    platform::QtClipboard clipboard;
    platform::ScriptedTrustPrompt trustPrompt;
    platform::NotificationCenter notifications;
    // Everything from here down to the manager is declared after what it depends on, so
    // destruction in reverse order is right even without TearDown.
    std::unique_ptr<platform::x11::X11Workspace> workspace;
    std::unique_ptr<platform::x11::XTestKeySynthesizer> keys;
    std::unique_ptr<platform::x11::X11GlobalKeyboard> keyboard;
    std::unique_ptr<quillorna::AccessibilityService> delivery;
    std::unique_ptr<quillorna::HotkeyService> hotkeys;
    std::unique_ptr<quillorna::DictationManager> manager;
    // These three are borrowed from objects the manager's side owns: set in startProgram or by its
    // factories, and invalid once the manager is reset.
    testing_support::FakePlainEngine* speech = nullptr;
    quillorna::ProfileMatcher* matcher = nullptr;
    quillorna::DictationOverlayController* overlay = nullptr;
};

TEST_F(DictationOnDesktopTest, ShortcutDictatesIntoTheTargetAndPutsThePreviousClipboardBack)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    // The target does the copying, so the clipboard belongs to another X client, as it would for a
    // user, and not to the program under test.
    ASSERT_TRUE(target->copyText(QStringLiteral("what the user had copied")));
    startProgram();
    // Checked here so that a refused shortcut shows at once and not as a 15 s timeout in the
    // dictation.
    ASSERT_TRUE(hotkeys->isRegistered());

    dictateWithShortcut(QStringLiteral("Hello from the desktop"));

    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("Hello from the desktop")))
        << target->fieldText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink][deliver] .delivered — pasted into target")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Quillorna][paste] keys: Ctrl+V (window class QuillornaEditor)")));
    EXPECT_EQ(lastDictation.lastDeliveryStatus(), quillorna::DeliveryStatus::delivered);
    // After the restore delay the clipboard holds what the user had, as the target sees it.
    EXPECT_TRUE(waitFor([&] { return target->clipboardText() == QStringLiteral("what the user had copied"); }))
        << target->clipboardText().value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(DictationOnDesktopTest, KeepInClipboardLeavesTheDictationThere)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->copyText(QStringLiteral("what the user had copied")));
    settings.setKeepInClipboard(true);
    startProgram();

    dictateWithShortcut(QStringLiteral("Keep me"));

    ASSERT_TRUE(target->waitForFieldText(QStringLiteral("Keep me")));
    // The overlay hides 0.8 s after the delivery, well after a restore would have run.
    ASSERT_TRUE(waitFor([&] { return overlay && !overlay->panel(); }));
    // A restore would have been due after 0.3 s and the overlay went after 0.8 s, so text still
    // here has outlived it. Checked right after the paste, this would pass even with a restore
    // pending.
    EXPECT_EQ(target->clipboardText(), QStringLiteral("Keep me"));
}

TEST_F(DictationOnDesktopTest, AnImageOnTheClipboardComesBackAfterThePaste)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->copyImage());
    startProgram();

    dictateWithShortcut(QStringLiteral("Caption"));

    ASSERT_TRUE(target->waitForFieldText(QStringLiteral("Caption")));
    // The entry carries the picture's size, so the image itself must have come back, not just a
    // format name.
    EXPECT_TRUE(waitFor([&] { return target->clipboardFormats().contains(QStringLiteral("image=4x3")); }))
        << target->clipboardFormats().join(u' ').toStdString();
}

TEST_F(DictationOnDesktopTest, TargetThatNeverComesToTheFrontLeavesTheTextOnTheClipboard)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    startProgram();
    QStringList statuses;
    // Statuses replace one another, so they are gathered as they come and searched at the end. The
    // list is declared before the subscription and so outlives it.
    auto statusSubscription = manager->observeStatusText([&](const QString& status) { statuses.append(status); });
    // The steps of dictateWithShortcut are written out because the window has to vanish between
    // the two presses.
    ASSERT_TRUE(pressShortcut());
    ASSERT_TRUE(waitFor([&] { return speech->transcribing; }));
    // The window goes away while the user speaks; it cannot be brought back to the front.
    ASSERT_TRUE(target->request(QStringLiteral("hide"), QStringLiteral("HIDDEN")));
    speech->stopResult = QStringLiteral("Nowhere to go");
    ASSERT_TRUE(pressShortcut());

    ASSERT_TRUE(waitFor([&] {
        return lastDictation.lastDeliveryStatus() == quillorna::DeliveryStatus::copiedToClipboard;
    })) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Copied to clipboard — paste with Ctrl+V")));
    // The prefix stops short of the time taken, which varies from run to run. Exactly one line
    // means that giving up was logged once.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Murmelink] Target activation NOT verified after ")).size(), 1);
    EXPECT_EQ(clipboard.text(), QStringLiteral("Nowhere to go"));
    // The same text read by another client, which shows that it is offered to other programs and
    // not just known to this one.
    EXPECT_EQ(target->clipboardText(), QStringLiteral("Nowhere to go"));
    EXPECT_EQ(target->fieldText(), QString());
}

TEST_F(DictationOnDesktopTest, ProfilesFollowTheWindowInFront)
{
    // An empty contact makes a rule that goes by the window class alone.
    const auto rule = [](const QString& windowClass, const QString& contact) {
        quillorna::DetectionRule made;
        made.appBundleIdentifier = windowClass;
        made.contactFilter = contact;
        return made;
    };
    const auto profile = [](const QString& name, QList<quillorna::DetectionRule> rules) {
        quillorna::Profile made;
        made.id = QUuid::createUuid();
        made.name = name;
        made.detectionRules = std::move(rules);
        return made;
    };
    // The contact filter is written as contact detection offers it, with a plain hyphen.
    settings.setProfiles({profile(QStringLiteral("Chat app"), {rule(QStringLiteral("QuillornaChat"), QString())}),
        profile(QStringLiteral("Alice"), {rule(QStringLiteral("QuillornaChat"), QStringLiteral("Alice - Design"))}),
        profile(QStringLiteral("Editor"), {rule(QStringLiteral("QuillornaEditor"), QString())}),
        profile(QStringLiteral("Default"), {})});
    // The window started last is in front, so the editor's profile is the first one expected
    // below.
    auto chat = startTarget(QStringLiteral("QuillornaChat"), QStringLiteral("Alice — Design review"));
    auto editor = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(chat && editor);
    startProgram();
    const auto activeName = [&] {
        const auto active = manager->profileMatcher().activeProfile();
        return active ? active->name : QStringLiteral("-");
    };
    ASSERT_TRUE(waitFor([&] { return activeName() == QStringLiteral("Editor"); })) << activeName().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(chat->windowId())}));
    // "Alice — Design review" fits the filter "Alice - Design" although the dashes differ and the
    // title runs on. "Chat app" matches this window too and is listed earlier, so the rule with a
    // contact must win over the order of the list.
    EXPECT_TRUE(waitFor([&] { return activeName() == QStringLiteral("Alice"); })) << activeName().toStdString();

    // The title changes while the chat is in front, and the front then moves away and back, so the
    // new title is looked at on a fresh activation. The test does not ask whether a title change
    // alone is noticed.
    ASSERT_TRUE(chat->request(QStringLiteral("title Bob — Planning"), QStringLiteral("TITLED")));
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(editor->windowId())}));
    // Waiting for this profile makes sure that leaving the chat was seen before returning to it.
    EXPECT_TRUE(waitFor([&] { return activeName() == QStringLiteral("Editor"); })) << activeName().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(chat->windowId())}));
    // "Bob — Planning" no longer fits Alice's filter, so the match falls back to the rule for the
    // class alone, not to "Default".
    EXPECT_TRUE(waitFor([&] { return activeName() == QStringLiteral("Chat app"); })) << activeName().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Quillorna] Window title for QuillornaChat: \"Bob — Planning\"")));
}

// One terminal to try: `name` is both the executable looked up and the label in test output,
// `windowClass` is what the workspace must report in front, and `keys` is the shortcut as the
// paste log spells it. The command line is a plain function pointer, so the lambdas given for it
// cannot capture.
struct TerminalCase {
    const char* name;
    const char* windowClass;
    const char* keys;
    // The terminal's command line, running the given shell command.
    QStringList (*commandLine)(const QString& shellCommand);
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TerminalCase; otherwise failures would show the struct's raw bytes.
void PrintTo(const TerminalCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerminalDictationTest : public DictationOnDesktopTest, public ::testing::WithParamInterface<TerminalCase>
{
protected:
    void TearDown() override
    {
        // The program goes first, while the terminal it pastes into is still there.
        DictationOnDesktopTest::TearDown();
        // A passing test has already closed the terminal; one that stopped at a failed assertion
        // leaves it running, and it is ended and waited for before the QProcess is destroyed.
        if (terminal.state() != QProcess::NotRunning) {
            terminal.kill();
            terminal.waitForFinished();
        }
    }

    QProcess terminal;
};

// A terminal takes Control+V as a key of its own (a literal ^V): the dictation must come
// with the keys the terminal pastes with. `cat` writes what the terminal hands it to a file.
TEST_P(TerminalDictationTest, TheDictationReachesTheProgramInTheTerminalExactly)
{
    const TerminalCase& c = GetParam();
    const QString program = QString::fromUtf8(c.name);
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        GTEST_SKIP() << c.name << " is not installed (scripts/install-deps.sh test installs it)";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("typed.txt"));
    // `exec` replaces the shell with `cat`, so the end of `cat` is the end of the terminal's
    // command. The single quotes guard the path and survive the double quotes sakura's command
    // line adds.
    const QStringList commandLine = c.commandLine(QStringLiteral("exec cat > '%1'").arg(file));
    terminal.setProcessEnvironment(session->environment());
    terminal.start(commandLine.first(), commandLine.mid(1));
    ASSERT_TRUE(terminal.waitForStarted());
    const QString windowClass = QString::fromUtf8(c.windowClass);
    // The workspace from SetUp can be asked before the program starts. The terminal must be in
    // front by then, as delivery follows the front window from that moment.
    ASSERT_TRUE(waitFor([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->bundleIdentifier == windowClass;
    })) << "the terminal did not come to the front";
    clipboard.setText(QStringLiteral("what the user had copied"));
    startProgram();
    ASSERT_TRUE(hotkeys->isRegistered());

    // Quotes, an apostrophe and a dollar sign would come out changed if a shell interpreted the
    // text on its way. It has no line break, so nothing is submitted before Return is pressed.
    const QString text = QStringLiteral("git commit -m \"Fix the parser's $HOME handling\"");
    dictateWithShortcut(text);

    ASSERT_TRUE(waitFor([&] { return lastDictation.lastDeliveryStatus() == quillorna::DeliveryStatus::delivered; }));
    // The keys go out once the owners of what the user had copied were asked for it, on the
    // event loop after the delivery.
    ASSERT_TRUE(waitFor([&] {
        // For xterm this is "[Quillorna][paste] keys: Shift+Insert (window class XTerm)".
        return log.contains(QStringLiteral("[Quillorna][paste] keys: %1 (window class %2)")
                                .arg(QString::fromUtf8(c.keys), windowClass));
    })) << log.lines().join(u'\n').toStdString();
    // The restore waits for the terminal to take the text: once the clipboard is back, the
    // text is on its way to `cat`, which writes it when Return ends the line.
    EXPECT_TRUE(waitFor([&] { return clipboard.text() == QStringLiteral("what the user had copied"); }))
        << clipboard.text().value_or(QStringLiteral("<none>")).toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    // The file is opened afresh on each poll, and one that cannot be opened yet counts as empty,
    // so the wait simply goes on.
    const auto typed = [&] {
        QFile written(file);
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    };
    // An exact comparison: the line break comes from Return, and a stray control character from a
    // wrong paste key would fail it. It also leaves `cat` at the start of a line, where Control+D
    // means end of input; in the middle of a line it would just pass on what was typed.
    EXPECT_TRUE(waitFor([&] { return typed() == text + QLatin1Char('\n'); })) << typed().toStdString();
    // Control+D ends the input, and the terminal closes.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+d")}));
    EXPECT_TRUE(waitFor([&] { return terminal.state() == QProcess::NotRunning; }));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDictationTest,
    ::testing::Values(
        // xterm pastes only the primary selection from the keyboard.
        TerminalCase {"xterm", "XTerm", "Shift+Insert",
            [](const QString& command) {
                // xterm takes everything after -e as the program and its arguments, so the shell
                // command stays one separate argument.
                return QStringList {
                    QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), command};
            }},
        // Built on VTE, like GNOME Terminal and xfce4-terminal.
        TerminalCase {"sakura", "Sakura", "Ctrl+Shift+V", [](const QString& command) {
                          // Here -e is given the whole command as one string, for example: sh -c
                          // "exec cat > '/tmp/x/typed.txt'". A command containing double quotes of
                          // its own would break this wrapping.
                          return QStringList {QStringLiteral("sakura"), QStringLiteral("-e"),
                              QStringLiteral("sh -c \"%1\"").arg(command)};
                      }}));

}  // namespace
