/*
 * Loads the usage totals once, at construction, and from then on works on the copies in memory.
 * The code that runs a dictation sets currentSessionStart, and recordSession() uses it up when the
 * dictation ends, adds to the totals and calls save(), which writes them and emits changed(). The
 * averages and durations are computed from the totals on request and never stored. A total edited
 * in the defaults after construction is not noticed, and the next save() overwrites it.
 */
#include "pipeline/DictationStats.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quillorna {
namespace {

// These names address figures already on disk; renaming one leaves the user's stored figure
// unread.
const QString totalSessionsKey = QStringLiteral("stats.totalSessions");
const QString totalWordsKey = QStringLiteral("stats.totalWords");
const QString totalDictationSecondsKey = QStringLiteral("stats.totalDictationSeconds");
const QString totalAIProcessedKey = QStringLiteral("stats.totalAIProcessed");
const QString firstUsedDateKey = QStringLiteral("stats.firstUsedDate");

// The largest whole number a JSON number holds exactly. A hand-edited settings file may
// hold anything; a figure read from it lies in 0...this, so adding to it never overflows.
constexpr double largestFigure = 9007199254740992.0;

std::int64_t storedCount(const platform::UserDefaults& defaults, const QString& key)
{
    return std::clamp(defaults.integer(key), std::int64_t(0), static_cast<std::int64_t>(largestFigure));
}

double storedSeconds(const platform::UserDefaults& defaults, const QString& key)
{
    const double seconds = defaults.doubleValue(key);
    // The finite test must come first, because clamp passes NaN through. An infinite value also
    // becomes 0, not the upper limit.
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, largestFigure) : 0.0;
}

}  // namespace

DictationStats::DictationStats(platform::UserDefaults& defaults, platform::Clock& clock)
    : m_defaults(defaults)
    , m_clock(clock)
    , m_totalSessions(storedCount(defaults, totalSessionsKey))
    , m_totalWords(storedCount(defaults, totalWordsKey))
    , m_totalDictationSeconds(storedSeconds(defaults, totalDictationSecondsKey))
    , m_totalAIProcessed(storedCount(defaults, totalAIProcessedKey))
    , m_firstUsedDate(defaults.date(firstUsedDateKey))
{
}

DictationStats& DictationStats::shared()
{
    static DictationStats stats(platform::UserDefaults::standard(), platform::Clock::system());
    return stats;
}

std::int64_t DictationStats::countWords(const QString& text)
{
    // Skipping empty parts keeps a double space from counting as a word: "a  b" is 2, and an empty
    // text is 0.
    return text.split(QChar(u' '), Qt::SkipEmptyParts).size();
}

void DictationStats::recordSession(const QString& text, bool aiProcessed)
{
    const QDateTime now = m_clock.now();
    m_totalSessions += 1;
    m_totalWords += countWords(text);
    // Without a start the session and its words still count, but no time is added. A start 2500 ms
    // before now adds 2.5 seconds.
    if (currentSessionStart) {
        m_totalDictationSeconds += static_cast<double>(currentSessionStart->msecsTo(now)) / 1000.0;
    }
    // Cleared so that a later call without a new start does not count this time again.
    currentSessionStart.reset();
    if (aiProcessed) {
        m_totalAIProcessed += 1;
    }
    if (!m_firstUsedDate) {
        m_firstUsedDate = now;
        // Written here because save() leaves the date alone; it is set once and then kept until
        // reset().
        m_defaults.setDate(firstUsedDateKey, now);
    }
    save();
}

void DictationStats::save()
{
    m_defaults.setInteger(totalSessionsKey, m_totalSessions);
    m_defaults.setInteger(totalWordsKey, m_totalWords);
    m_defaults.setDouble(totalDictationSecondsKey, m_totalDictationSeconds);
    m_defaults.setInteger(totalAIProcessedKey, m_totalAIProcessed);
    emit changed();
}

void DictationStats::reset()
{
    m_totalSessions = 0;
    m_totalWords = 0;
    m_totalDictationSeconds = 0;
    m_totalAIProcessed = 0;
    m_firstUsedDate.reset();
    // The date in memory is already empty when save() emits changed(), so listeners see none. The
    // stored date needs its own removal. A running dictation keeps its start and later counts in
    // full.
    save();
    m_defaults.remove(firstUsedDateKey);
}

double DictationStats::timeSavedSeconds() const
{
    if (m_totalWords < 1) {
        return 0;
    }
    const double words = static_cast<double>(m_totalWords);
    // For 520 words, typing takes 780 seconds and speaking 240, so 540 are saved.
    return std::max(0.0, words / 40.0 * 60.0 - words / 130.0 * 60.0);
}

std::int64_t DictationStats::averageWordsPerSession() const
{
    if (m_totalSessions < 1) {
        return 0;
    }
    // Integer division rounds down: 7 words in 2 sessions give 3.
    return m_totalWords / m_totalSessions;
}

std::int64_t DictationStats::daysSinceFirstUse() const
{
    if (!m_firstUsedDate) {
        return 0;
    }
    // Whole calendar days in local time: a day counts once the same clock time is reached.
    const QDateTime first = m_firstUsedDate->toLocalTime();
    const QDateTime now = m_clock.now().toLocalTime();
    std::int64_t days = first.daysTo(now);
    // From Monday 18:00 to Wednesday 09:00 daysTo() gives 2, but Monday plus 2 days is still
    // ahead, so 1 remains.
    if (days > 0 && first.addDays(days) > now) {
        days -= 1;
    }
    // The first day already counts as 1, as does a clock set back before the first use; 0 means
    // never used.
    return days < 2 ? 1 : days;
}

QString DictationStats::formatDuration(double seconds)
{
    const auto whole = static_cast<std::int64_t>(seconds);
    // Minutes left after full hours: 7500 seconds are 125 minutes, less 2 * 60, giving "2h 5m".
    // Fractions and leftover seconds are dropped, so 119.9 gives "1m".
    const std::int64_t minutesWithinHour = whole / 60 - (whole / 3600) * 60;
    if (whole >= 3600) {
        return QStringLiteral("%1h %2m").arg(whole / 3600).arg(minutesWithinHour);
    }
    if (minutesWithinHour >= 1) {
        return QStringLiteral("%1m").arg(minutesWithinHour);
    }
    return QStringLiteral("%1s").arg(whole);
}

}  // namespace quillorna
