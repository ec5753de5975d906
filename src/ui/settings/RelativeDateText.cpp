/*
 * Turns the distance between two moments into English text. The units are tried from largest to
 * smallest, and the first that fits at least once gives the text, rounded down: 90 seconds ago
 * reads "1 minute ago".
 */
#include "ui/settings/RelativeDateText.h"

#include <array>
#include <cstdlib>

namespace quillorna {
namespace {

struct Unit {
    qint64 seconds;
    const char* singular;
    const char* plural;
    // The named form of exactly one unit in the past and in the future; none for units
    // that have no name.
    const char* past;
    const char* future;
};

constexpr qint64 day = 86'400;
// Must stay sorted from largest to smallest, as the first fit wins. Months and years are fixed
// lengths of 30 and 365 days, not calendar ones.
constexpr std::array<Unit, 7> units {{
    {365 * day, "year", "years", "last year", "next year"},
    {30 * day, "month", "months", "last month", "next month"},
    {7 * day, "week", "weeks", "last week", "next week"},
    {day, "day", "days", "yesterday", "tomorrow"},
    {3600, "hour", "hours", nullptr, nullptr},
    {60, "minute", "minutes", nullptr, nullptr},
    {1, "second", "seconds", nullptr, nullptr},
}};

}  // namespace

QString relativeDateText(const QDateTime& moment, const QDateTime& now, RelativeDateStyle style)
{
    const qint64 offset = now.secsTo(moment);
    const bool future = offset > 0;
    const qint64 distance = std::llabs(offset);
    if (style == RelativeDateStyle::named && distance == 0) {
        return QStringLiteral("now");
    }
    for (const Unit& unit : units) {
        const qint64 count = distance / unit.seconds;
        // Seconds are accepted even at zero, so the numeric style gives "0 seconds ago".
        if (count == 0 && unit.seconds != 1) {
            continue;
        }
        // Named by elapsed time, not by calendar: 36 hours ago is 1 whole day, so "yesterday".
        if (style == RelativeDateStyle::named && count == 1 && unit.past) {
            return QString::fromLatin1(future ? unit.future : unit.past);
        }
        const QString amount
            = QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? unit.singular : unit.plural));
        return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
    }
    return {};
}

}  // namespace quillorna
