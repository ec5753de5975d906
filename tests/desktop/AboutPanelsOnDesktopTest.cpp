// The statistics panel with figures and the support panel, drawn on the test desktop with
// nothing cut off, and saved for a person to look at.

#include "DesktopFixture.h"
#include "LayoutFaults.h"

#include "pipeline/DictationStats.h"
#include "platform/UrlOpener.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/Screenshots.h"
#include "ui/settings/StatsSettingsView.h"
#include "ui/settings/SupportView.h"

namespace {

class AboutPanelsOnDesktopTest : public testing_support::DesktopTest
{
};

TEST_F(AboutPanelsOnDesktopTest, TheStatisticsWithFiguresAndTheSupportPanelAreDrawnWithoutLayoutFaults)
{
    platform::InMemoryUserDefaults defaults;
    platform::FakeClock clock;
    clock.setNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    defaults.setInteger(QStringLiteral("stats.totalSessions"), 1234);
    defaults.setInteger(QStringLiteral("stats.totalWords"), 48250);
    defaults.setDouble(QStringLiteral("stats.totalDictationSeconds"), 3900);
    defaults.setInteger(QStringLiteral("stats.totalAIProcessed"), 410);
    defaults.setDate(QStringLiteral("stats.firstUsedDate"), clock.now().addDays(-12));
    quillorna::DictationStats stats(defaults, clock);
    quillorna::StatsSettingsView statistics(stats);
    statistics.resize(580, statistics.sizeHint().height());
    statistics.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&statistics));
    EXPECT_TRUE(testing_support::saveScreenshot(statistics, QStringLiteral("about-statistics-with-figures")));
    const QStringList statisticsFaults = testing_support::layoutFaults(statistics);
    EXPECT_TRUE(statisticsFaults.isEmpty()) << statisticsFaults.join('\n').toStdString();

    platform::RecordingUrlOpener opener;
    quillorna::SupportView support(opener, [] { return QDate(2026, 12, 12); });
    support.resize(580, support.sizeHint().height());
    support.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&support));
    EXPECT_TRUE(testing_support::saveScreenshot(support, QStringLiteral("about-support")));
    const QStringList supportFaults = testing_support::layoutFaults(support);
    EXPECT_TRUE(supportFaults.isEmpty()) << supportFaults.join('\n').toStdString();
}

}  // namespace
