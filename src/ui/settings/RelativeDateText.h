#pragma once

#include <QDateTime>
#include <QString>

namespace quillorna {

// How a moment relative to now reads. Numeric: always a count of the largest whole unit
// ("5 minutes ago", "in 2 hours", "1 day ago"). Named: the same, but a single day, week,
// month or year is named ("yesterday", "last week", "next month") and under a second is
// "now".
enum class RelativeDateStyle { numeric, named };

QString relativeDateText(const QDateTime& moment, const QDateTime& now, RelativeDateStyle style);

}  // namespace quillorna
