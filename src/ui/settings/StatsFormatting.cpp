/*
 * Turns the counters of a DictationStats into short display texts, holding no state; both ratios
 * check their divisor before they divide.
 */
#include "ui/settings/StatsFormatting.h"

#include "pipeline/DictationStats.h"

namespace quillorna::statsFormatting {

QString formatCount(std::int64_t count)
{
    if (count < 1000) {
        return QString::number(count);
    }
    // Thousands are the largest unit: 1999 gives "2.0k" by rounding, 1250000 gives "1250.0k".
    return QString::asprintf("%.1fk", double(count) / 1000.0);
}

QString sessionsPerDay(const DictationStats& stats)
{
    const std::int64_t days = stats.daysSinceFirstUse();
    const double average = days <= 0 ? 0.0 : double(stats.totalSessions()) / double(stats.daysSinceFirstUse());
    return QString::asprintf("%.1f", average);
}

QString aiUsageRate(const DictationStats& stats)
{
    if (stats.totalSessions() <= 0) {
        return QStringLiteral("0%");
    }
    // Multiplying before dividing keeps the fraction: 2 of 3 sessions gives 200 / 3, cut to 66%.
    return QString::number(stats.totalAIProcessed() * 100 / stats.totalSessions()) + u'%';
}

QString subtitle(const DictationStats& stats)
{
    if (stats.totalSessions() <= 0) {
        return QStringLiteral("Start dictating to see your stats here.");
    }
    const std::int64_t days = stats.daysSinceFirstUse();
    // Only exactly one day drops the plural, so 0 reads "0 days".
    return QString::asprintf("Using Quillorna for %lld day", static_cast<long long>(days))
        + (days == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace quillorna::statsFormatting
