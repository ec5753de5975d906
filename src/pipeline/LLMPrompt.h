#pragma once

#include "settings/GlossaryEntry.h"

#include <QList>
#include <QString>

namespace quillorna {

// What the language model is told for one transcript.
struct LLMPromptInput {
    QString inputLanguage;
    QString outputLanguage;
    // The profile's style instruction; may be empty.
    QString instruction;
    // The speech engine has already translated into the output language.
    bool skipTranslation = false;
    QList<GlossaryEntry> glossary;
};

// At most this many vocabulary terms reach the prompt.
inline constexpr int maxPromptVocabularyEntries = 40;
// At most this many characters of the style instruction reach the prompt.
inline constexpr int maxPromptStyleLength = 200;

// The system prompt: the cleaner's role, the language and translation clauses, the
// vocabulary, the style guide and the closing rule.
QString systemPrompt(const LLMPromptInput& input);

// The transcript as the user message, fenced so that the model does not take it as a request.
QString userMessage(const QString& transcript);

}  // namespace quillorna
