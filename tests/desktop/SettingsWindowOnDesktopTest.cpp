#include "DesktopFixture.h"

#include "app/SettingsWindow.h"
#include "settings/AppSettings.h"
#include "ui/settings/SettingsView.h"

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"

namespace {

using testing_support::DesktopTest;

class SettingsWindowOnDesktopTest : public DesktopTest
{
protected:
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
};

TEST_F(SettingsWindowOnDesktopTest, WindowOpensOnTheDictationTab)
{
    quillorna::AppSettings settings(defaults, updater, application);
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();

    const QImage shot = shoot(*window);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 750);
    EXPECT_TRUE(shot.save(screenshotPath("settings-window.png")));
    EXPECT_EQ(window->findChild<quillorna::SettingsView*>()->selectedTab(), quillorna::SettingsTab::dictation);
}

}  // namespace
