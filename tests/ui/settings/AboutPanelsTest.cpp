// The statistics and support panels of the About page, offscreen.

#include "pipeline/DictationStats.h"
#include "platform/AppVersion.h"
#include "platform/UrlOpener.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "ui/settings/StatsFormatting.h"
#include "ui/settings/StatsSettingsView.h"
#include "ui/settings/SupportView.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using quillorna::DictationStats;
namespace formatting = quillorna::statsFormatting;

// Each test sets up counters in the in-memory defaults and builds its statistics from them, with a
// fake clock instead of today's date. The defaults last for one test, so within a test the calls
// to statsWith share them.
class StatsPanelTest : public ::testing::Test
{
protected:
    // A fixed noon makes every "days ago" exact: two days back from here is noon on 8 March 2026,
    // whatever the day the test runs.
    StatsPanelTest() { clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0))); }

    // Statistics as if loaded with these counters; the first use `daysAgo` days back.
    std::unique_ptr<DictationStats> statsWith(
        qint64 sessions, qint64 words, double seconds, qint64 ai, std::optional<int> daysAgo = std::nullopt)
    {
        // The counters have to be stored before DictationStats is built at the end, since it is
        // handed only the store and the clock.
        defaults.setInteger(QStringLiteral("stats.totalSessions"), sessions);
        defaults.setInteger(QStringLiteral("stats.totalWords"), words);
        defaults.setDouble(QStringLiteral("stats.totalDictationSeconds"), seconds);
        defaults.setInteger(QStringLiteral("stats.totalAIProcessed"), ai);
        if (daysAgo) {
            defaults.setDate(QStringLiteral("stats.firstUsedDate"), clock.now().addDays(-*daysAgo));
        } else {
            // An earlier call in the same test may have left a date behind. Without this removal,
            // the undated case of four sessions would inherit the three days of the case before it
            // and no longer give 0.0.
            defaults.remove(QStringLiteral("stats.firstUsedDate"));
        }
        return std::make_unique<DictationStats>(defaults, clock);
    }

    platform::InMemoryUserDefaults defaults;
    platform::FakeClock clock;
};

TEST_F(StatsPanelTest, CountsShortenFromAThousandWithAPoint)
{
    // 999 is the last count written in full. 1234 is 1.234 thousands and shows as 1.2k. There is
    // no larger unit, so a million stays in thousands, and a negative count is printed as it is.
    const QList<std::pair<qint64, QString>> cases {
        {999, "999"}, {1000, "1.0k"}, {1234, "1.2k"}, {12500, "12.5k"}, {1000000, "1000.0k"}, {-5, "-5"}, {0, "0"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(formatting::formatCount(count), text) << count;
    }
}

TEST_F(StatsPanelTest, SessionsPerDayAndTheAIRateAreWorkedOutAsTheyAreShown)
{
    // Sessions are divided by the days since first use: 7 over 2 days is 3.5, and 10 over 3 days
    // is 3.33, shown as 3.3. With no first date there is nothing to divide by, and the answer is
    // 0.0.
    EXPECT_EQ(formatting::sessionsPerDay(*statsWith(7, 0, 0, 0, 2)), QStringLiteral("3.5"));
    EXPECT_EQ(formatting::sessionsPerDay(*statsWith(10, 0, 0, 0, 3)), QStringLiteral("3.3"));
    EXPECT_EQ(formatting::sessionsPerDay(*statsWith(4, 0, 0, 0)), QStringLiteral("0.0"));
    // The percentage is cut, not rounded: 2 of 3 sessions is 66.67 and must read 66%, not 67%.
    EXPECT_EQ(formatting::aiUsageRate(*statsWith(3, 0, 0, 2)), QStringLiteral("66%"));
    EXPECT_EQ(formatting::aiUsageRate(*statsWith(3, 0, 0, 1)), QStringLiteral("33%"));
    EXPECT_EQ(formatting::aiUsageRate(*statsWith(3, 0, 0, 3)), QStringLiteral("100%"));
}

TEST_F(StatsPanelTest, TheSubtitleCountsDaysOfUse)
{
    // With every counter at zero the prompt appears instead of a day count. Once something was
    // counted, a first use today and one yesterday both read as 1 day, while a missing date reads
    // as 0 days, in the plural.
    EXPECT_EQ(formatting::subtitle(*statsWith(0, 0, 0, 0)), QStringLiteral("Start dictating to see your stats here."));
    EXPECT_EQ(formatting::subtitle(*statsWith(1, 3, 0, 0, 0)), QStringLiteral("Using Quillorna for 1 day"));
    EXPECT_EQ(formatting::subtitle(*statsWith(1, 3, 0, 0, 1)), QStringLiteral("Using Quillorna for 1 day"));
    EXPECT_EQ(formatting::subtitle(*statsWith(1, 3, 0, 0, 12)), QStringLiteral("Using Quillorna for 12 days"));
    EXPECT_EQ(formatting::subtitle(*statsWith(1, 3, 0, 0)), QStringLiteral("Using Quillorna for 0 days"));
}

TEST_F(StatsPanelTest, BlocksComeAndGoWithWhatWasCountedAndResetEmptiesThePanelAtOnce)
{
    // The two flags differ because the blocks depend on different counters: time saved needs
    // words, while the averages and the reset button need sessions. The middle case, one session
    // without words, tells them apart.
    struct Case {
        const char* name;
        qint64 sessions;
        qint64 words;
        bool timeSaved;
        bool averages;
    };
    for (const Case& testCase : {Case {"nothing yet", 0, 0, false, false}, Case {"no words", 1, 0, false, true},
             Case {"many", 1200, 1000, true, true}}) {
        SCOPED_TRACE(testCase.name);
        auto stats = statsWith(testCase.sessions, testCase.words, 3900, 600, 2);
        quillorna::StatsSettingsView panel(*stats);
        // isVisible is true only once the parents are shown too, so without this call every block
        // would count as hidden.
        panel.show();
        EXPECT_EQ(panel.timeSavedCard()->isVisible(), testCase.timeSaved);
        EXPECT_EQ(panel.averagesCard()->isVisible(), testCase.averages);
        EXPECT_EQ(panel.resetButton()->isVisible(), testCase.averages);
    }

    // The statistics are declared before the panel so that they outlive it; the panel works on
    // this very object, as the reset below shows.
    auto stats = statsWith(1200, 1000, 3900, 600, 2);
    quillorna::StatsSettingsView panel(*stats);
    panel.show();
    EXPECT_EQ(panel.timeSavedLabel()->text(), QStringLiteral("17m"));
    QStringList values;
    for (const quillorna::StatCard* card : panel.statCards()) {
        values.append(card->value());
    }
    // 1200 sessions shorten to 1.2k and 1000 words to 1.0k; 3900 seconds are one hour and 300
    // seconds, hence 1h 5m; 600 is below a thousand and stays whole.
    EXPECT_EQ(values, (QStringList {"1.2k", "1.0k", "1h 5m", "600"}));
    EXPECT_EQ(panel.averages().at(0)->value(), QStringLiteral("0"));
    // 600 processed out of 1200 sessions is half.
    EXPECT_EQ(panel.averages().at(2)->value(), QStringLiteral("50%"));

    // The checks follow the click with no wait between them, so the panel has to be up to date by
    // the time the click returns.
    QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
    EXPECT_EQ(stats->totalSessions(), 0);
    EXPECT_EQ(panel.subtitleLabel()->text(), QStringLiteral("Start dictating to see your stats here."));
    EXPECT_FALSE(panel.timeSavedCard()->isVisible());
    EXPECT_FALSE(panel.averagesCard()->isVisible());
    EXPECT_FALSE(panel.resetButton()->isVisible());
    values.clear();
    for (const quillorna::StatCard* card : panel.statCards()) {
        values.append(card->value());
    }
    EXPECT_EQ(values, (QStringList {"0", "0", "0s", "0"}));
}

TEST(SupportPanelTest, TheVersionLineShowsARealBuildNumberOrNone)
{
    // A missing build number takes its brackets with it, and a missing version leaves a question
    // mark after the v.
    EXPECT_EQ(quillorna::supportVersionLine({QStringLiteral("0.2.0"), QStringLiteral("417")}),
        QStringLiteral("v0.2.0 (Build 417)"));
    EXPECT_EQ(quillorna::supportVersionLine({QStringLiteral("0.2.0"), std::nullopt}), QStringLiteral("v0.2.0"));
    EXPECT_EQ(quillorna::supportVersionLine({std::nullopt, std::nullopt}), QStringLiteral("v?"));
}

TEST(SupportPanelTest, EveryRowAndThePortfolioLinkReachTheOpenerAndTheYearComesFromTheClock)
{
    platform::RecordingUrlOpener opener;
    // The date comes from a callback, so a year unlikely to be the real one shows that the credit
    // line asks for it.
    quillorna::SupportView panel(opener, [] { return QDate(2031, 1, 1); });
    panel.show();
    QStringList titles;
    for (const quillorna::SupportLink* link : panel.links()) {
        titles.append(link->title());
        // mouseClick needs a mutable widget; the const was added only by the loop variable.
        QTest::mouseClick(const_cast<quillorna::SupportLink*>(link), Qt::LeftButton);
    }
    EXPECT_EQ(titles, (QStringList {"Quillorna Website", "Contact Us", "Privacy Policy", "Terms of Service"}));
    // An assertion, because the lines below index into the list. Addresses are recorded in click
    // order, so index 1 belongs to Contact Us.
    ASSERT_EQ(opener.opened.size(), 4);
    EXPECT_EQ(opener.opened.at(1), QUrl(QStringLiteral("mailto:support@quillorna.app")));
    EXPECT_EQ(opener.opened.at(0).scheme(), QStringLiteral("https"));

    // Emitting the label's signal stands in for a click on the link text, whose position would
    // depend on the font.
    emit panel.portfolioLink()->linkActivated(QString::fromLatin1(quillorna::supportAddresses::portfolio));
    EXPECT_EQ(opener.opened.size(), 5);
    EXPECT_TRUE(panel.creditLabel()->text().contains(QStringLiteral("2031")));

    // Plain text reacts to nothing.
    QTest::mouseClick(panel.versionLabel(), Qt::LeftButton);
    QTest::mouseClick(panel.creditLabel(), Qt::LeftButton);
    EXPECT_EQ(opener.opened.size(), 5);
}

TEST(SupportPanelTest, AnAddressThatDoesNotParseOpensNothing)
{
    platform::RecordingUrlOpener opener;
    // The space in the host name makes this an invalid URL for QUrl. The row is opened directly,
    // so no window is needed.
    quillorna::SupportLink link(QStringLiteral("globe"), Qt::blue, QStringLiteral("Broken"), QString(),
        QStringLiteral("http://exa mple.com/%zz"), opener);
    link.open();
    EXPECT_TRUE(opener.opened.isEmpty());
}

}  // namespace

namespace {

// The rows are buttons: Tab reaches each in turn, and Space or Return opens it.
TEST(SupportPanelTest, EveryRowIsReachedAndOpenedByKeyboard)
{
    platform::RecordingUrlOpener opener;
    quillorna::SupportView panel(opener, [] { return QDate(2031, 1, 1); });
    panel.show();
    panel.activateWindow();
    // A widget has keyboard focus only in the active window; going on without it would make each
    // focus check fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    const QList<quillorna::SupportLink*> links = panel.links();
    ASSERT_EQ(links.size(), 4);
    // Only the first row gets focus by hand. The others must be reached by the Tab at the end of
    // each round.
    links.first()->setFocus(Qt::TabFocusReason);
    for (int index = 0; index < links.size(); ++index) {
        quillorna::SupportLink* link = links.at(index);
        EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
        ASSERT_TRUE(link->hasFocus()) << index;
        // Rows 0 and 2 are opened with Space, rows 1 and 3 with Return. The count after each key
        // also shows that one press opens one address.
        QTest::keyClick(link, index % 2 == 0 ? Qt::Key_Space : Qt::Key_Return);
        ASSERT_EQ(opener.opened.size(), index + 1);
        EXPECT_EQ(opener.opened.last(), QUrl(link->url()));
        if (index + 1 < links.size()) {
            QTest::keyClick(link, Qt::Key_Tab);
        }
    }
}

}  // namespace

namespace {

// The focus ring is drawn around a row, never over its tile, texts or arrow; the portfolio
// link is one Tab stop after the last row, and Return opens it.
TEST(SupportPanelTest, TheFocusRingClearsTheRowsTextsAndThePortfolioLinkIsOneTabStop)
{
    platform::RecordingUrlOpener opener;
    quillorna::SupportView panel(opener, [] { return QDate(2031, 1, 1); });
    panel.resize(600, 900);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    constexpr int ring = 3;
    for (const quillorna::SupportLink* link : panel.links()) {
        // Direct children only: a widget's geometry is relative to its own parent, so that of a
        // deeper child could not be compared with the row's rectangle. A part starting 3 px from
        // the left edge passes, one at 2 px fails.
        for (const QWidget* part : link->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(link->rect().adjusted(ring, ring, -ring, -ring).contains(part->geometry()))
                << link->title().toStdString();
        }
    }
    panel.links().last()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel.links().last(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel.portfolioLink());
    QTest::keyClick(panel.portfolioLink(), Qt::Key_Return);
    // One address in all: moving the focus along opened nothing.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.last(), QUrl(QString::fromLatin1(quillorna::supportAddresses::portfolio)));
}

}  // namespace
