// The statistics panel with figures, the support panel and the Updates panel after a failed
// check, drawn on the test desktop with nothing cut off, and saved for a person to look at.

#include "DesktopFixture.h"
#include "LayoutFaults.h"

#include "pipeline/DictationStats.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/UrlOpener.h"
#include "platform/linux/QtDesktopApplication.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/Screenshots.h"
#include "ui/settings/CheckForUpdatesViewModel.h"
#include "ui/settings/StatsSettingsView.h"
#include "ui/settings/SupportView.h"
#include "ui/settings/UpdatesView.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Adds nothing to the desktop fixture; it gives these tests a suite name of their own.
class AboutPanelsOnDesktopTest : public testing_support::DesktopTest
{
};

TEST_F(AboutPanelsOnDesktopTest, TheStatisticsWithFiguresAndTheSupportPanelAreDrawnWithoutLayoutFaults)
{
    platform::InMemoryUserDefaults defaults;
    platform::FakeClock clock;
    // A fixed time keeps the panel's figures the same on every run, with the first use exactly 12
    // days back.
    clock.setNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    defaults.setInteger(QStringLiteral("stats.totalSessions"), 1234);
    defaults.setInteger(QStringLiteral("stats.totalWords"), 48250);
    // 3900 seconds are 1 hour 5 minutes, so the total has both an hour and a minute part.
    defaults.setDouble(QStringLiteral("stats.totalDictationSeconds"), 3900);
    defaults.setInteger(QStringLiteral("stats.totalAIProcessed"), 410);
    defaults.setDate(QStringLiteral("stats.firstUsedDate"), clock.now().addDays(-12));
    // Built after the figures are stored, so they are there whenever it reads them.
    quillorna::DictationStats stats(defaults, clock);
    quillorna::StatsSettingsView statistics(stats);
    // The width is fixed and the height is the view's own hint, so a hint that is too small shows
    // up as a layout fault.
    statistics.resize(580, statistics.sizeHint().height());
    statistics.show();
    // Nothing is photographed or judged until the window is really on screen; if it never gets
    // there, the test stops.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&statistics));
    EXPECT_TRUE(testing_support::saveScreenshot(statistics, QStringLiteral("about-statistics-with-figures")));
    const QStringList statisticsFaults = testing_support::layoutFaults(statistics);
    EXPECT_TRUE(statisticsFaults.isEmpty()) << statisticsFaults.join('\n').toStdString();

    platform::RecordingUrlOpener opener;
    // The date comes in as a function, fixed here so that the panel does not change with the day
    // of the run.
    quillorna::SupportView support(opener, [] { return QDate(2026, 12, 12); });
    support.resize(580, support.sizeHint().height());
    support.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&support));
    EXPECT_TRUE(testing_support::saveScreenshot(support, QStringLiteral("about-support")));
    const QStringList supportFaults = testing_support::layoutFaults(support);
    EXPECT_TRUE(supportFaults.isEmpty()) << supportFaults.join('\n').toStdString();
}

// The reason comes from the network: the status line shows it in full, light and dark.
TEST_F(AboutPanelsOnDesktopTest, TheUpdatesPanelAfterAFailedCheckIsDrawnWithoutLayoutFaults)
{
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings(defaults, updater, application);
    quillorna::CheckForUpdatesViewModel model(updater, application);
    quillorna::UpdatesView panel(model, settings, updater, [] { return QDateTime::currentDateTime(); });
    panel.resize(580, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The click has to come first: it starts the check that endCheck then finishes with a failure,
    // without any network.
    panel.checkButton()->click();
    updater.endCheck({platform::UpdateCheckOutcome::Kind::failed,
        QStringLiteral("The update server could not be reached: Host quillorna.app not found.")});
    QLabel* status = panel.statusLabel();
    // Stops the test on a wrong text, since the height checks below only mean something for this
    // long reason.
    ASSERT_EQ(status->text(),
        QStringLiteral("Check failed: The update server could not be reached: Host quillorna.app not found."));

    platform::QtDesktopApplication desktop;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The light pass forces no scheme, while the dark one does. The same panel goes through
        // both, so the change of scheme on an open window is covered too.
        desktop.setAppearance(dark ? std::optional(platform::ColorScheme::Dark) : std::nullopt);
        // Runs the event loop for a moment, so the new colours and layout are applied before
        // anything is measured.
        QTest::qWait(100);
        EXPECT_TRUE(status->isVisible());
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << "the reason is drawn in full";
        EXPECT_TRUE(testing_support::saveScreenshot(panel,
            dark ? QStringLiteral("about-updates-check-failed-dark") : QStringLiteral("about-updates-check-failed")));
        const QStringList faults = testing_support::layoutFaults(panel);
        // An expectation and not an assertion, so faults in the light pass do not keep the dark
        // one from running.
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
    // Takes back the forced dark scheme, so that it does not carry over into tests that run later
    // in this process.
    desktop.setAppearance(std::nullopt);
}

}  // namespace
