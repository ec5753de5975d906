#include "DesktopFixture.h"

#include "app/SettingsWindow.h"
#include "settings/AppSettings.h"
#include "ui/settings/SettingsView.h"

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

using testing_support::DesktopTest;

// Where the pictures of the windows go, for a person to look at.
QString screenshotPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLORNA_SOURCE_DIR", QDir::currentPath()) + "/build/screenshots";
    QDir().mkpath(folder);
    return folder + '/' + name;
}

class SettingsWindowOnDesktopTest : public DesktopTest
{
protected:
    // The window as the screen shows it, frame and title included.
    QImage shoot(QWidget& window)
    {
        EXPECT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        // The window manager frames it and the first paint lands on the next turns.
        QTest::qWait(300);
        const QRect frame = window.frameGeometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage();
    }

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
