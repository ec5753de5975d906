#pragma once

#include <QString>

#include <cstdint>

namespace quillorna {

class DictationStats;

// How the statistics panel writes its figures, always with "." as decimal separator.
namespace statsFormatting {
// Plain digits below 1000, else thousands with one decimal: "999", "1.0k", "12.5k".
QString formatCount(std::int64_t count);
// Sessions per day of use with one decimal; 0.0 while no day of use is known.
QString sessionsPerDay(const DictationStats& stats);
// The share of dictations the language model processed, in whole percent.
QString aiUsageRate(const DictationStats& stats);
// "Start dictating to see your stats here." or "Using Quillorna for N day(s)".
QString subtitle(const DictationStats& stats);
}  // namespace statsFormatting

}  // namespace quillorna
