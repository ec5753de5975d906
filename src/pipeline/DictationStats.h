#pragma once

#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <optional>

namespace platform {
class Clock;
class UserDefaults;
}  // namespace platform

namespace quillorna {

// Running totals of the user's dictations, kept in the user defaults, and the figures
// the statistics panel derives from them.
class DictationStats : public QObject
{
    Q_OBJECT

public:
    DictationStats(platform::UserDefaults& defaults, platform::Clock& clock);

    static DictationStats& shared();

    std::int64_t totalSessions() const { return m_totalSessions; }
    std::int64_t totalWords() const { return m_totalWords; }
    double totalDictationSeconds() const { return m_totalDictationSeconds; }
    std::int64_t totalAIProcessed() const { return m_totalAIProcessed; }
    std::optional<QDateTime> firstUsedDate() const { return m_firstUsedDate; }

    // The start of the running dictation; in memory only.
    std::optional<QDateTime> currentSessionStart;

    // Counts one finished dictation with the delivered text.
    void recordSession(const QString& text, bool aiProcessed);
    void save();
    void reset();

    // Typing at 40 words per minute minus speaking at 130.
    double timeSavedSeconds() const;
    std::int64_t averageWordsPerSession() const;
    std::int64_t daysSinceFirstUse() const;

    // "59s", "1m", "2h 5m".
    static QString formatDuration(double seconds);

    // Words are what lies between single spaces; tabs and line breaks do not separate.
    static std::int64_t countWords(const QString& text);

signals:
    void changed();

private:
    platform::UserDefaults& m_defaults;
    platform::Clock& m_clock;
    std::int64_t m_totalSessions = 0;
    std::int64_t m_totalWords = 0;
    double m_totalDictationSeconds = 0;
    std::int64_t m_totalAIProcessed = 0;
    std::optional<QDateTime> m_firstUsedDate;
};

}  // namespace quillorna
