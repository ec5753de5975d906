/*
 * Checks the usage totals kept in a defaults store: what a recording adds, what a reset leaves,
 * how odd stored values are read, and which figures are derived from them. The tests share an
 * in-memory store and a fake clock through the fixture, and build their own DictationStats on top.
 * A second object on the same store therefore sees what the first one wrote, as after a restart. A
 * session's length is measured from currentSessionStart, which the caller sets before
 * recordSession.
 */
#include "pipeline/DictationStats.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;
using quillorna::DictationStats;

class DictationStatsTest : public ::testing::Test
{
protected:
    platform::InMemoryUserDefaults defaults;
    platform::FakeClock clock;
};

TEST_F(DictationStatsTest, RecordingCountsWordsSecondsAndAiAndPersistsThem)
{
    DictationStats stats(defaults, clock);
    // The start has to be set before the clock moves: recordSession takes the time from here to
    // its own call, 1.5 seconds.
    stats.currentSessionStart = clock.now();
    clock.advance(1500ms);
    // The double space does not add an empty word, so this counts 3, and with the 3 of the next
    // recording the total is 6.
    stats.recordSession("three  words here", true);
    stats.recordSession("again no start", false);  // the first recording cleared the start

    EXPECT_EQ(stats.totalSessions(), 2);
    EXPECT_EQ(stats.totalWords(), 6);
    // Without a start the second recording adds a session and its words but no time.
    EXPECT_DOUBLE_EQ(stats.totalDictationSeconds(), 1.5);
    EXPECT_EQ(stats.totalAIProcessed(), 1);
    ASSERT_TRUE(stats.firstUsedDate().has_value());

    // Reads the figures back from the store, so a counter that was kept in memory alone would show
    // up here.
    DictationStats reloaded(defaults, clock);
    EXPECT_EQ(reloaded.totalSessions(), 2);
    EXPECT_EQ(reloaded.totalWords(), 6);
    EXPECT_DOUBLE_EQ(reloaded.totalDictationSeconds(), 1.5);
    EXPECT_EQ(reloaded.totalAIProcessed(), 1);
    EXPECT_EQ(reloaded.firstUsedDate()->toSecsSinceEpoch(), stats.firstUsedDate()->toSecsSinceEpoch());
}

// A line break or a tab does not end a word: "line\nbreak" counts as one. Runs of spaces, also at
// the ends, count as a single gap.
TEST_F(DictationStatsTest, WordsAreSeparatedBySpacesOnly)
{
    EXPECT_EQ(DictationStats::countWords(""), 0);
    EXPECT_EQ(DictationStats::countWords("   "), 0);
    EXPECT_EQ(DictationStats::countWords("two words"), 2);
    EXPECT_EQ(DictationStats::countWords("line\nbreak"), 1);
    EXPECT_EQ(DictationStats::countWords("tab\tseparated"), 1);
    EXPECT_EQ(DictationStats::countWords("  padded   runs  "), 2);
}

// The counters are written as zero and stay in the store, while the date is removed, since its
// absence is what lets the next recording set a new one.
TEST_F(DictationStatsTest, ResetZeroesTheCountersAndRemovesOnlyTheDate)
{
    DictationStats stats(defaults, clock);
    stats.recordSession("hello", false);
    stats.reset();
    EXPECT_FALSE(defaults.contains("stats.firstUsedDate"));
    for (const char* key :
        {"stats.totalSessions", "stats.totalWords", "stats.totalDictationSeconds", "stats.totalAIProcessed"}) {
        ASSERT_TRUE(defaults.contains(key)) << key;
        EXPECT_EQ(defaults.doubleValue(key), 0.0) << key;
    }
    // Without this step the new date would equal the old one, and a date that had survived the
    // reset would pass.
    clock.advance(10s);
    stats.recordSession("again", false);
    EXPECT_EQ(stats.firstUsedDate(), clock.now()) << "the first recording after a reset sets a new date";
}

TEST_F(DictationStatsTest, StoredFirstUseDateMustBeAPositiveNumber)
{
    // Zero, a negative number and digits stored as text all read as no date at all.
    for (const platform::DefaultsValue& stored :
        {platform::DefaultsValue(0.0), platform::DefaultsValue(-5.0), platform::DefaultsValue(QString("1700000000"))}) {
        defaults.setValue("stats.firstUsedDate", stored);
        EXPECT_FALSE(DictationStats(defaults, clock).firstUsedDate().has_value());
    }
    defaults.setDouble("stats.firstUsedDate", 1700000000.0);
    EXPECT_EQ(DictationStats(defaults, clock).firstUsedDate()->toSecsSinceEpoch(), 1700000000);
}

TEST_F(DictationStatsTest, FiguresOutOfRangeInAHandEditedFileAreClampedWhereRead)
{
    // This is 2 to the power of 53, up to which a double holds whole numbers exactly.
    constexpr std::int64_t largest = 9007199254740992;
    struct Case {
        platform::DefaultsValue stored;
        std::int64_t count;
    };
    // The cases are a count far above the limit, a double too large for 64 bits, a negative one
    // and one just past the limit. The limit has to be applied before the double becomes an
    // integer, because that conversion is undefined when the value does not fit.
    for (const Case& c : {Case {std::numeric_limits<std::int64_t>::max(), largest}, Case {1e30, largest},
             Case {std::int64_t(-7), 0}, Case {largest + 5, largest}}) {
        for (const char* key : {"stats.totalSessions", "stats.totalWords", "stats.totalAIProcessed"}) {
            defaults.setValue(key, c.stored);
        }
        defaults.setValue("stats.totalDictationSeconds", c.stored);
        DictationStats stats(defaults, clock);
        EXPECT_EQ(stats.totalSessions(), c.count);
        EXPECT_EQ(stats.totalWords(), c.count);
        EXPECT_EQ(stats.totalAIProcessed(), c.count);
        EXPECT_EQ(stats.totalDictationSeconds(), double(c.count));

        stats.recordSession("two words", true);
        // The limit applies to reading, not to counting: a total read as the largest value still
        // grows by one session and two words.
        EXPECT_EQ(stats.totalSessions(), c.count + 1);
        EXPECT_EQ(stats.totalWords(), c.count + 2);
        EXPECT_FALSE(DictationStats::formatDuration(stats.totalDictationSeconds()).isEmpty());
    }
}

TEST_F(DictationStatsTest, AFirstUseDateBeyondTheYear9999ReadsAsItsLastSecond)
{
    // Counted in milliseconds, 9.3e15 seconds already exceed a signed 64-bit number, so the value
    // must be limited before it is turned into a date.
    for (const double seconds : {9.3e15, 1e300}) {
        defaults.setDouble("stats.firstUsedDate", seconds);
        const auto date = DictationStats(defaults, clock).firstUsedDate();
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(date->toUTC(), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    }
}

TEST_F(DictationStatsTest, DerivedFigures)
{
    DictationStats stats(defaults, clock);
    // With nothing recorded the figures are zero, and the average must not divide by zero
    // sessions.
    EXPECT_EQ(stats.timeSavedSeconds(), 0.0);
    EXPECT_EQ(stats.averageWordsPerSession(), 0);
    EXPECT_EQ(stats.daysSinceFirstUse(), 0);

    // No start is set, so the recorded time is zero and the 135 seconds come from the 130 words.
    stats.recordSession(QString("w ").repeated(130), false);
    EXPECT_DOUBLE_EQ(stats.timeSavedSeconds(), 135.0);

    DictationStats seven(defaults, clock);
    // The new object has loaded the 130 words from the shared store, so they must be cleared
    // before the average is checked.
    seven.reset();
    seven.recordSession("one two three four", false);
    seven.recordSession("five six seven", false);
    // Seven words in two sessions are 3.5, rounded down to 3.
    EXPECT_EQ(seven.averageWordsPerSession(), 3);
}

// Whole periods of 24 hours are counted, with 1 as the least once a date exists: 47 hours 59
// minutes still give 1, 48 hours give 2, and five days more, 168 hours in all, give 7.
TEST_F(DictationStatsTest, DaysSinceFirstUseCountsFullDaysFromTheFirstMoment)
{
    DictationStats stats(defaults, clock);
    stats.recordSession("first", false);
    EXPECT_EQ(stats.daysSinceFirstUse(), 1);
    clock.advance(std::chrono::hours(47) + 59min);
    EXPECT_EQ(stats.daysSinceFirstUse(), 1) << "two full days have not passed yet";
    clock.advance(1min);
    EXPECT_EQ(stats.daysSinceFirstUse(), 2);
    clock.advance(std::chrono::hours(24 * 5));
    EXPECT_EQ(stats.daysSinceFirstUse(), 7);
}

TEST(DictationStatsFormat, DurationTexts)
{
    // Fractions and smaller units are cut off, not rounded: 59.9 gives "59s" and 3599 gives "59m".
    // From an hour on the minutes are shown even when zero, and 7505 seconds, 2 hours 5 minutes 5
    // seconds, lose their last five.
    const std::vector<std::pair<double, QString>> cases = {
        {0, "0s"},
        {59.9, "59s"},
        {60, "1m"},
        {3599, "59m"},
        {3600, "1h 0m"},
        {7505, "2h 5m"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(DictationStats::formatDuration(seconds), text) << seconds;
    }
}

}  // namespace
