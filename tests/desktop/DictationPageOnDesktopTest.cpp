#include "DesktopFixture.h"

#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/FakeDictationCollaborators.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/HotkeyRecorderView.h"
#include "ui/settings/SettingsWindowPages.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class DictationPageOnDesktopTest : public testing_support::DesktopTest
{
protected:
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    platform::NotificationCenter notifications;
    testing_support::FakeTextDelivery delivery;
};

TEST_F(DictationPageOnDesktopTest, ThePageIsDrawnWithAndWithoutARecording)
{
    quillorna::AppSettings settings(defaults, updater, application);
    delivery.trusted = false;
    quillorna::DictationSettingsView page(settings, notifications, delivery, quillorna::createEngineSettingsPage);
    page.setWindowTitle("Dictation");
    page.resize(580, 760);
    page.show();
    QScrollArea* scroll = page.scrollArea();
    // The shortcut and the cards below the engine page.
    ASSERT_TRUE(waitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    scroll->ensureWidgetVisible(page.changeButton(), 0, 40);
    QImage shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page.png")));

    page.changeButton()->click();
    ASSERT_TRUE(waitFor([&] { return page.recorder() != nullptr && page.recorder()->isRecording(); }));
    scroll->ensureWidgetVisible(page.changeButton(), 0, 40);
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-recording.png")));
    EXPECT_TRUE(page.recorder()->holdsKeyboard());

    scroll->verticalScrollBar()->setValue(0);
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-top.png")));
    page.changeButton()->click();
    EXPECT_TRUE(waitFor([&] { return page.recorder() == nullptr; }));

    // The lower half: below the engine page's own scroll area, the cards to the Version.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-bottom.png")));
}

TEST_F(DictationPageOnDesktopTest, AShortcutThatCannotBeRegisteredIsDrawnInRedUnderTheChip)
{
    quillorna::AppSettings settings(defaults, updater, application);
    quillorna::DictationSettingsView page(settings, notifications, delivery, quillorna::createEngineSettingsPage,
        [] { return QStringLiteral("Another program already uses this key combination."); });
    page.setWindowTitle("Dictation");
    page.resize(580, 760);
    page.show();
    ASSERT_TRUE(waitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    page.scrollArea()->ensureWidgetVisible(page.hotkeyErrorLabel(), 0, 120);
    EXPECT_TRUE(page.hotkeyErrorLabel()->isVisible());
    EXPECT_TRUE(shoot(page).save(screenshotPath("dictation-page-shortcut-refused.png")));
}

}  // namespace
