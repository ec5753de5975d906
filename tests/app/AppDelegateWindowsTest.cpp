// The settings window the delegate opens and reuses, and the what's-new sheet on it.

#include "AppDelegateFixture.h"
#include "app/SettingsWindow.h"
#include "app/WhatsNewSheet.h"
#include "pipeline/HotkeyService.h"
#include "platform/NotificationCenter.h"
#include "platform/scripted/ScriptedGlobalKeyboard.h"
#include "ui/settings/DictationSettingsView.h"

#include "support/EventLoopWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

namespace app_test {
namespace {

using namespace std::chrono_literals;

class AppDelegateWindowsTest : public AppDelegateFixture
{
protected:
    void SetUp() override { defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true); }

    void launchSeen(std::optional<QString> lastSeen)
    {
        if (lastSeen) {
            defaults.setString(QStringLiteral("lastSeenMajorVersion"), *lastSeen);
        }
        launch();
        settle();
        // The launch-time update check is out of the way.
        clock.advance(2s);
    }

    quillorna::WhatsNewSheet* sheet() const { return delegate->whatsNewWindow(); }
    int visibleSheets() const
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<quillorna::WhatsNewSheet*>(widget) && widget->isVisible()) {
                ++count;
            }
        }
        return count;
    }
    std::optional<QString> storedVersion() const { return defaults.string(QStringLiteral("lastSeenMajorVersion")); }
};

TEST_F(AppDelegateWindowsTest, TheWindowIsMadeOnceAndReusedAfterClosing)
{
    launchSeen(QStringLiteral("3.15.0"));
    delegate->openSettings();
    QWidget* window = delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Quillorna Settings");

    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate->openSettings();
    EXPECT_EQ(delegate->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(events.count("settings window made"), 1);
}

TEST_F(AppDelegateWindowsTest, OpeningAsksTheDesktopToBringTheWindowToTheFront)
{
    launchSeen(QStringLiteral("3.15.0"));
    delegate->openSettings();
    ASSERT_EQ(workspace.activationRequests.size(), 1);
    EXPECT_EQ(workspace.activationRequests.first().windowHandle, quint64(delegate->settingsWindow()->winId()));
    EXPECT_EQ(workspace.activationRequests.first().processIdentifier, QCoreApplication::applicationPid());
}

TEST_F(AppDelegateWindowsTest, TheDictationPageSaysWhyTheManagersShortcutCannotBeRegistered)
{
    const QString held = QStringLiteral("Another program already uses this key combination.");
    platform::ScriptedGlobalKeyboard keyboard;
    keyboard.failure = held;
    std::unique_ptr<quillorna::HotkeyService> hotkeys;
    // The manager holds the service: the delegate goes first, whatever the outcome.
    const auto delegateFirst = qScopeGuard([this] { delegate.reset(); });
    makeSettingsWindow = [this](quillorna::ShortcutRegistration shortcut) {
        return quillorna::createSettingsWindow(*settings, std::move(shortcut));
    };
    launch();
    // The manager comes on a later turn of the main loop and registers this service's
    // shortcut, which fails; the page follows the notification the page itself posts.
    hotkeys = std::make_unique<quillorna::HotkeyService>(
        *settings, keyboard, platform::NotificationCenter::defaultCenter());
    managerShortcut = hotkeys.get();
    settle();
    clock.advance(2s);
    ASSERT_NE(delegate->dictationManager(), nullptr);
    ASSERT_FALSE(hotkeys->isRegistered());

    delegate->openSettings();
    settle();
    auto* page = delegate->settingsWindow()->findChild<quillorna::DictationSettingsView*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return page->cardsShown(); }));
    QLabel* error = page->hotkeyErrorLabel();
    EXPECT_FALSE(error->isHidden()) << "the failure at start-up shows as soon as the page opens";
    EXPECT_EQ(error->text(), held);

    const auto record = [&](int key, Qt::KeyboardModifiers modifiers) {
        page->changeButton()->click();
        settle();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(page->shortcutChip(), &press);
        settle();
    };
    keyboard.failure.reset();
    record(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(hotkeys->isRegistered());
    EXPECT_TRUE(error->isHidden());

    // Another program holds the next one: the one that works stays, stored and registered.
    keyboard.failure = held;
    record(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(settings->globalHotkey(), "⌃⌥K");
    EXPECT_TRUE(hotkeys->isRegistered());
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), held + " Ctrl+Alt+K is still your shortcut.");
}

struct VersionCase {
    const char* name;
    std::optional<QString> lastSeen;
    bool sheetShown;
};

class WhatsNewTriggerTest : public AppDelegateWindowsTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(WhatsNewTriggerTest, TheSheetFollowsTheWindowAfterAThirdOfASecondUnlessThisVersionWasSeen)
{
    const VersionCase& row = GetParam();
    launchSeen(row.lastSeen);
    delegate->openSettings();
    clock.advance(299ms);
    EXPECT_EQ(sheet(), nullptr);
    clock.advance(1ms);
    EXPECT_EQ(sheet() != nullptr, row.sheetShown);
    if (row.sheetShown) {
        EXPECT_TRUE(sheet()->isVisible());
        EXPECT_EQ(sheet()->parentWidget(), delegate->settingsWindow());
        EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WhatsNewTriggerTest,
    ::testing::Values(VersionCase {"none", std::nullopt, true}, VersionCase {"older", QStringLiteral("3.14.2"), true},
        VersionCase {"newer", QStringLiteral("4.0.0"), true}, VersionCase {"thisOne", QStringLiteral("3.15.0"), false},
        VersionCase {"empty", QStringLiteral(""), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateWindowsTest, GotItEndsTheSheetAndRecordsTheVersion)
{
    launchSeen(std::nullopt);
    delegate->openSettings();
    clock.advance(300ms);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->gotItButton()->text(), "Got it");

    sheet()->gotItButton()->click();
    settle();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(visibleSheets(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(storedVersion(), std::optional<QString>("3.15.0"));

    // Never again.
    delegate->settingsWindow()->close();
    delegate->openSettings();
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(AppDelegateWindowsTest, ReturnAndEscapeDismissTheSheetClosingDoesNot)
{
    launchSeen(std::nullopt);
    delegate->openSettings();
    clock.advance(300ms);
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet()));

    EXPECT_FALSE(sheet()->close());
    settle();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_FALSE(storedVersion());

    QTest::keyClick(sheet(), Qt::Key_Return);
    settle();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(storedVersion(), std::optional<QString>("3.15.0"));
}

// Escape is the keyboard's way out of the sheet, as "Got it" is.
TEST_F(AppDelegateWindowsTest, EscapeDismissesTheSheetAsGotItDoes)
{
    launchSeen(std::nullopt);
    delegate->openSettings();
    clock.advance(300ms);
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet()));

    QTest::keyClick(sheet(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(storedVersion(), std::optional<QString>("3.15.0"));
}

// Two openings within the delay used to give two sheets, the second replacing the first
// in the delegate, so "Got it" on the first ended nothing and the window stayed blocked.
TEST_F(AppDelegateWindowsTest, TwoOpeningsInQuickSuccessionGiveOneSheet)
{
    launchSeen(std::nullopt);
    delegate->openSettings();
    clock.advance(100ms);
    delegate->openSettings();
    delegate->openSettings();
    clock.advance(1s);
    EXPECT_EQ(visibleSheets(), 1);

    ASSERT_NE(sheet(), nullptr);
    sheet()->gotItButton()->click();
    settle();
    EXPECT_EQ(visibleSheets(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    clock.advance(1s);
    EXPECT_EQ(visibleSheets(), 0);
}

TEST_F(AppDelegateWindowsTest, OpeningWhileTheSheetIsShownSchedulesNoSecondOne)
{
    launchSeen(std::nullopt);
    delegate->openSettings();
    clock.advance(300ms);
    ASSERT_NE(sheet(), nullptr);
    delegate->openSettings();
    EXPECT_EQ(clock.pendingWorkCount(), 0);
    EXPECT_EQ(visibleSheets(), 1);
}

TEST_F(AppDelegateWindowsTest, AVersionRecordedDuringTheDelayCancelsTheSheet)
{
    launchSeen(std::nullopt);
    delegate->openSettings();
    // Onboarding finishing in the meantime records the version.
    settings->setLastSeenMajorVersion(QStringLiteral("3.15.0"));
    clock.advance(300ms);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(visibleSheets(), 0);
}

TEST_F(AppDelegateWindowsTest, ASheetScheduledForAGoneDelegateDoesNothing)
{
    launchSeen(std::nullopt);
    delegate->openSettings();
    delegate.reset();
    clock.advance(300ms);
    EXPECT_EQ(visibleSheets(), 0);
}

// Stands in for the application's own handling of a quit request: it tries to close the
// sheet as the application would, and keeps the request from ending the test program.
class QuitRequestCatcher : public QObject
{
public:
    std::function<QWidget*()> window;
    std::optional<bool> closed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            closed = window()->close();
            return true;
        }
        return false;
    }
};

// The sheet refuses every close of the user's; a quit (the menu's Quit, the termination
// signal's handler, a logout) closes all windows first and used to give up on the sheet,
// so the program stayed until it was killed.
TEST_F(AppDelegateWindowsTest, TheApplicationsQuitRequestClosesTheSheetAndTheNewsStayUnseen)
{
    launchSeen(std::nullopt);
    // Installed before the sheet's own look at the request, so it runs after it.
    QuitRequestCatcher catcher;
    catcher.window = [this] { return static_cast<QWidget*>(sheet()); };
    QCoreApplication::instance()->installEventFilter(&catcher);
    delegate->openSettings();
    clock.advance(300ms);
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet()));

    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QCoreApplication::instance()->removeEventFilter(&catcher);

    EXPECT_EQ(catcher.closed, std::optional<bool>(true)) << "the sheet refused the application's quit";
    EXPECT_EQ(visibleSheets(), 0);
    EXPECT_FALSE(storedVersion());
}

// A settings file set aside, or a folder that cannot be written, used to be told only to
// the log: the user met setup again, or lost every change at the next start, unawares.
TEST_F(AppDelegateWindowsTest, SettingsTroubleIsToldOnceInAWindowWithThePath)
{
    using Kind = platform::StorageTrouble::Kind;
    const QString aside = QStringLiteral("/home/user/.config/Quillorna/settings.json.unreadable-20260101-120000");
    const QString folder = QStringLiteral("/home/user/.config/Quillorna");
    // Met while the settings were loaded, before the delegate existed.
    defaults.reportTrouble({Kind::setAside, aside, QStringLiteral("illegal value")});
    launchSeen(QStringLiteral("3.15.0"));

    ASSERT_EQ(delegate->settingsTroubleNotices().size(), 1u);
    auto* setAside = qobject_cast<QMessageBox*>(delegate->settingsTroubleNotices()[0]);
    ASSERT_NE(setAside, nullptr);
    EXPECT_TRUE(setAside->isVisible());
    EXPECT_EQ(setAside->windowTitle(), "Settings Set Aside");
    EXPECT_TRUE(setAside->text().contains("illegal value")) << setAside->text().toStdString();
    EXPECT_TRUE(setAside->informativeText().contains(aside)) << setAside->informativeText().toStdString();

    // Each write that fails afterwards: one more window, once.
    for (int write = 0; write < 3; ++write) {
        defaults.reportTrouble({Kind::cannotWrite, folder, QStringLiteral("Permission denied")});
    }
    settle();
    ASSERT_EQ(delegate->settingsTroubleNotices().size(), 2u);
    EXPECT_EQ(delegate->settingsTroubleNotices()[0], setAside);
    auto* cannotWrite = qobject_cast<QMessageBox*>(delegate->settingsTroubleNotices()[1]);
    ASSERT_NE(cannotWrite, nullptr);
    EXPECT_TRUE(cannotWrite->isVisible());
    EXPECT_EQ(cannotWrite->windowTitle(), "Settings Cannot Be Saved");
    EXPECT_TRUE(cannotWrite->informativeText().contains(folder)) << cannotWrite->informativeText().toStdString();
    EXPECT_TRUE(cannotWrite->text().contains("Permission denied"));

    // Opened now, the settings window has them above it; closed, a notice is gone.
    delegate->openSettings();
    EXPECT_EQ(setAside->parentWidget(), delegate->settingsWindow());
    EXPECT_EQ(cannotWrite->parentWidget(), delegate->settingsWindow());
    EXPECT_TRUE(setAside->isVisible());
    EXPECT_TRUE(cannotWrite->isVisible());
    QPointer<QWidget> closed = cannotWrite;
    cannotWrite->close();
    settle();
    EXPECT_EQ(closed, nullptr);
    EXPECT_EQ(delegate->settingsTroubleNotices().size(), 1u);
    delegate->openSettings();
    EXPECT_TRUE(setAside->isVisible());
}

TEST(WhatsNewSheetTest, ShowsTheThreeFeaturesInOrder)
{
    QWidget window;
    quillorna::WhatsNewSheet sheet(&window);
    QStringList texts;
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    EXPECT_EQ(texts,
        (QStringList {"What's new in 3.15", "A cleaner Settings, all your keys in one place, and a theme toggle.",
            "Connections tab", "Every API key \u2014 OpenAI, Deepgram, ElevenLabs, DeepL \u2014 now lives on one page.",
            "Theme picker", "Choose System, Light, or Dark in Dictation \u2192 Appearance.", "Clearer Profile editor",
            "Translation backend is always visible. The 'Translate live' toggle only appears when relevant."}));
    QStringList icons;
    for (const quillorna::WhatsNewCard* card : sheet.findChildren<quillorna::WhatsNewCard*>()) {
        icons << card->icon();
    }
    EXPECT_EQ(icons, (QStringList {"key.fill", "moon.stars", "person.crop.rectangle.stack"}));
    EXPECT_TRUE(sheet.gotItButton()->isDefault());
    EXPECT_FALSE(sheet.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

}  // namespace
}  // namespace app_test
