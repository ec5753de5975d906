#pragma once

#include <QString>

#include <optional>

namespace quillorna {

// The text of a streaming dictation: the final segments the service committed, and what the
// user sees while the current utterance is still being recognized.
class TranscriptText
{
public:
    const QString& finalText() const { return m_final; }

    // Appends a segment, joined to the earlier ones by one space.
    void appendFinal(const QString& segment) { m_final = withPartial(segment); }

    // The final text so far, one space, and the utterance under way.
    QString withPartial(const QString& partial) const
    {
        return m_final.isEmpty() ? partial : m_final + QLatin1Char(' ') + partial;
    }

    // Folds the utterance still under way into the final text as its last segment, when the
    // service can no longer complete it; false when nothing was under way.
    bool foldPartial(const QString& partial)
    {
        const QString segment = partial.trimmed();
        if (segment.isEmpty()) {
            return false;
        }
        appendFinal(segment);
        return true;
    }

    // What a stop returns: the final text trimmed, or nothing when it is empty.
    std::optional<QString> stopResult() const
    {
        QString text = m_final.trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        return text;
    }

    void clear() { m_final.clear(); }

private:
    QString m_final;
};

}  // namespace quillorna
