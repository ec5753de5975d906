// Start-up of the program on fakes: the order of its steps and of the work it leaves for
// the following turns of the main loop, and the one launch-time update check.

#include "AppDelegateFixture.h"

#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <optional>

namespace app_test {
namespace {

using namespace std::chrono_literals;

const QString micLine = QStringLiteral("[Murmelink] Mic permission on launch: true");
const QStringList managerSetUp {QStringLiteral("[Murmelink] Pre-loading Apple Speech model..."),
    QStringLiteral("[Murmelink] Model pre-loaded, ready for instant dictation")};

// The theme follows the settings on later turns of its own; the rest is the delegate's.
QStringList withoutTheme(QStringList events)
{
    events.removeAll(QStringLiteral("theme applied"));
    return events;
}

using AppDelegateStartupTest = AppDelegateFixture;

TEST_F(AppDelegateStartupTest, ANewUserStartsInOrderAndGetsTheSetupWindowBeforeTheDictationManager)
{
    launch();

    EXPECT_EQ(events,
        (QStringList {"theme applied", "existing-user test", "policy regular", "tray item made", "icon waveform",
            "menu attached", "tray icon shown", "automatic checks on", "last check date cleared"}));
    EXPECT_EQ(delegate->dictationManager(), nullptr);

    events.clear();
    settle();
    EXPECT_EQ(
        withoutTheme(events), (QStringList {"onboarding window", micLine, "dictation manager made"} + managerSetUp));
    ASSERT_NE(delegate->dictationManager(), nullptr);
    // Set up: the shortcut is registered.
    EXPECT_EQ(shortcut.registrations, 1);
}

TEST_F(AppDelegateStartupTest, AnOnboardedUserStartsWithoutTheSetupWindowAndSchedulesTheUpdateCheck)
{
    defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
    defaults.setBool(QStringLiteral("showInDock"), false);
    launch();

    EXPECT_EQ(events,
        (QStringList {"theme applied", "policy accessory", "tray item made", "icon waveform", "menu attached",
            "tray icon shown", "automatic checks on", "last check date cleared", "scheduled in 1500 ms"}));
    events.clear();
    settle();
    EXPECT_EQ(withoutTheme(events), (QStringList {micLine, "dictation manager made"} + managerSetUp));
}

// What the settings window needs is loaded once, on idle turns after the dictation manager
// is made and its shortcut registered: the shortcut works first, the window opens quickly
// later.
TEST_F(AppDelegateStartupTest, TheSettingsWindowIsPreparedOnceAfterTheDictationManagerIsSetUp)
{
    defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
    prepareSettingsWindow = [this](QObject* context) {
        events << "settings window prepared";
        EXPECT_EQ(context, delegate.get());
    };
    launch();
    EXPECT_FALSE(events.contains("settings window prepared")) << "not during start-up";
    events.clear();
    settle();
    EXPECT_EQ(events.count("settings window prepared"), 1);
    ASSERT_TRUE(events.contains("dictation manager made"));
    EXPECT_GT(events.indexOf("settings window prepared"), events.indexOf("dictation manager made"));
    EXPECT_EQ(shortcut.registrations, 1);
}

TEST_F(AppDelegateStartupTest, AnExistingUserIsMarkedOnboardedAtOnceAndPersisted)
{
    existingUser = true;
    launch();

    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(defaults.contains(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_TRUE(defaults.boolean(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_FALSE(events.contains("onboarding window"));
    // The what's-new version is left alone: the sheet comes at the first opening.
    EXPECT_FALSE(defaults.contains(QStringLiteral("lastSeenMajorVersion")));
    settle();
    EXPECT_FALSE(events.contains("onboarding window"));
}

// The delegate's own onboarding decision, with a stand-in for the setup window.
class RealOnboardingStartupTest : public AppDelegateStartupTest
{
protected:
    RealOnboardingStartupTest()
    {
        realOnboarding = true;
        makeOnboardingWindow = [this](std::function<void()>) {
            events << "setup window made";
            return std::make_unique<QWidget>();
        };
    }

    // Start-up with the keyring read that follows it.
    void launchAndSettle()
    {
        launch();
        settleWithBackgroundWork();
    }
};

TEST_F(RealOnboardingStartupTest, AStoredSpeechKeyMakesAnExistingUserAndAGroqKeyAloneDoesNot)
{
    keys.plant(QStringLiteral("com.murmelink.app"), QStringLiteral("llm-groq"), QStringLiteral("gsk_only"));
    launchAndSettle();
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(events.contains("setup window made"));
    EXPECT_EQ(keys.mainThreadReads, 0) << "a slow keyring must not hold up start-up";

    keys.plant(QStringLiteral("com.murmelink.app"), QStringLiteral("elevenlabs"), QStringLiteral("el-earlier"));
    launchAndSettle();
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(defaults.boolean(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_FALSE(events.contains("setup window made"));
    EXPECT_EQ(events.count("scheduled in 1500 ms"), 1);
    EXPECT_EQ(keys.mainThreadReads, 0);
}

TEST_F(RealOnboardingStartupTest, SettingsOfAnEarlierVersionNeedNoKeyringAtAll)
{
    defaults.setString(QStringLiteral("selectedEngine"), QStringLiteral("deepgram"));
    launchAndSettle();
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_EQ(keys.reads, 0);
    EXPECT_FALSE(events.contains("setup window made"));
}

TEST_F(RealOnboardingStartupTest, WithoutAKeyringANewUserStillStartsAndGetsTheSetupWindow)
{
    keys.plant(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("dg-unreachable"));
    keys.keyringRunning = false;
    launchAndSettle();
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(events.contains("setup window made"));
    ASSERT_NE(delegate->dictationManager(), nullptr);
}

// A keyring that never answers costs a new user one answer time before the setup window,
// not one for each of the keys that would show earlier use.
TEST_F(RealOnboardingStartupTest, ASilentKeyringHoldsTheSetupWindowBackOneAnswerTimeInAll)
{
    constexpr auto answerTime = 1500ms;
    keys.service().setAnswerTime(answerTime);
    keys.silence();
    launch();
    // Twice the answer time leaves room for a busy machine; waiting for each key in turn
    // would take six.
    EXPECT_TRUE(
        testing_support::runEventLoopUntil([&] { return events.contains("setup window made"); }, answerTime * 2));
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(keys.mainThreadCalls, 0);
    keys.answerAgain();
    settleWithBackgroundWork();
    EXPECT_EQ(events.count("setup window made"), 1);
}

TEST_F(RealOnboardingStartupTest, WithoutATrayAUserFoundByKeysGetsTheSettingsWindowInstead)
{
    trayAvailable = false;
    keys.plant(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("dg-earlier"));
    launchAndSettle();
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(delegate->settingsWindow()->isVisible());
}

TEST_F(AppDelegateStartupTest, EveryLaunchTurnsAutomaticChecksOnAndForgetsTheLastCheck)
{
    updater.setAutomaticallyChecksForUpdates(false);
    updater.lastCheck = QDateTime(QDate(2026, 1, 4), QTime(8, 0), Qt::UTC);
    launch();
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_EQ(updater.lastUpdateCheckDate(), std::nullopt);
}

// When the launch-time background check runs, in milliseconds after start-up, for each
// way onboarding can go.
struct LaunchCheckCase {
    const char* name;
    bool onboarded;
    bool existingUser;
    // Onboarding finishes this long after start-up.
    std::optional<int> onboardingFinishesAtMs;
    // runLaunchUpdateCheck is called once more this long after start-up.
    std::optional<int> calledAgainAtMs;
    // When the one check runs, or none at all.
    std::optional<int> checkAtMs;
};

class LaunchUpdateCheckTest : public AppDelegateFixture, public ::testing::WithParamInterface<LaunchCheckCase>
{
};

TEST_P(LaunchUpdateCheckTest, RunsAtMostOnce1500MsAfterOnboardingIsComplete)
{
    const LaunchCheckCase& row = GetParam();
    defaults.setBool(QStringLiteral("hasCompletedOnboarding"), row.onboarded);
    existingUser = row.existingUser;
    launch();
    settle();

    std::optional<int> ranAtMs;
    for (int elapsedMs = 0; elapsedMs < 10000; elapsedMs += 100) {
        if (row.onboardingFinishesAtMs == elapsedMs) {
            // What finishing the setup window writes before it hands back.
            settings->setHasCompletedOnboarding(true);
            settings->setLastSeenMajorVersion(QStringLiteral("3.15.0"));
            delegate->onboardingDidFinish();
        }
        if (row.calledAgainAtMs == elapsedMs) {
            delegate->runLaunchUpdateCheck();
        }
        clock.advance(100ms);
        if (updater.backgroundCheckCount > 0 && !ranAtMs) {
            ranAtMs = elapsedMs + 100;
        }
    }
    EXPECT_EQ(ranAtMs, row.checkAtMs);
    EXPECT_EQ(updater.backgroundCheckCount, row.checkAtMs ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchUpdateCheckTest,
    ::testing::Values(LaunchCheckCase {"onboarded", true, false, std::nullopt, std::nullopt, 1500},
        LaunchCheckCase {"newUser", false, false, std::nullopt, std::nullopt, std::nullopt},
        LaunchCheckCase {"existingUserRecognised", false, true, std::nullopt, std::nullopt, 1500},
        LaunchCheckCase {"afterOnboardingFinishes", false, false, 3000, std::nullopt, 4500},
        LaunchCheckCase {"secondCallSchedulesNothing", true, false, std::nullopt, 2000, 1500},
        LaunchCheckCase {"onboardingFinishingAfterTheCheckAddsNone", true, false, 3000, std::nullopt, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateStartupTest, WithoutATrayTheSettingsWindowOpensOnTheNextTurn)
{
    defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
    trayAvailable = false;
    launch();

    EXPECT_TRUE(logLines.contains(
        QStringLiteral("[Quillorna] No system tray: the settings window stands in for the tray menu")));
    EXPECT_EQ(delegate->settingsWindow(), nullptr);
    settle();
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(delegate->settingsWindow()->isVisible());
}

// Closed, the stand-in used to leave no way to quit, nor to start a dictation but by the
// global shortcut.
TEST_F(AppDelegateStartupTest, WithoutATrayTheStandInCarriesTheTrayMenuInItsMenuBar)
{
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
        trayAvailable = tray;
        launch();
        settle();
        delegate->openSettings();
        QWidget* window = delegate->settingsWindow();
        ASSERT_NE(window, nullptr);
        auto* menuBar = window->findChild<QMenuBar*>();
        if (tray) {
            EXPECT_EQ(menuBar, nullptr) << "the tray has the menu";
            continue;
        }
        ASSERT_NE(menuBar, nullptr);
        ASSERT_EQ(menuBar->actions().size(), 1);
        EXPECT_EQ(menuBar->actions().first()->text(), "Quillorna");
        EXPECT_EQ(menuBar->actions().first()->menu(), delegate->statusMenu());

        // The very menu of the tray, whose items the menu tests cover.
        QStringList titles;
        for (QAction* action : delegate->statusMenu()->actions()) {
            titles << action->text();
        }
        EXPECT_TRUE(titles.contains("Start Dictation"));
        EXPECT_TRUE(titles.contains("Paste Last Dictation"));
        EXPECT_TRUE(titles.contains("Check for Updates..."));
        QAction* quit = delegate->statusMenu()->actions().last();
        EXPECT_EQ(quit->text(), "Quit Quillorna");
        EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        delegate.reset();
    }
}

TEST_F(AppDelegateStartupTest, WithoutATrayANewUserIsLeftToTheSetupWindowWhichOpensTheSettingsWhenDone)
{
    trayAvailable = false;
    launch();
    settle();
    EXPECT_EQ(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(events.contains("onboarding window"));

    delegate->onboardingDidFinish();
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(delegate->settingsWindow()->isVisible());
}

TEST_F(AppDelegateStartupTest, WorkQueuedAtStartUpDoesNothingOnceTheDelegateIsGone)
{
    launch();
    delegate.reset();
    events.clear();
    settle();
    EXPECT_TRUE(withoutTheme(events).isEmpty()) << events.join(" / ").toStdString();
}

TEST_F(AppDelegateStartupTest, ReopeningOpensTheSettingsWindow)
{
    defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
    launch();
    settle();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(delegate->settingsWindow()->isVisible());
}

}  // namespace
}  // namespace app_test
