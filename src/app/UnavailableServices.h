#pragma once

#include "pipeline/DictationCollaborators.h"

namespace quillorna {

// Stand-ins until this build has language-model post-processing and translation: each
// says plainly that the feature is not available, and the dictation keeps its text.

class UnavailableLanguageModel : public LanguageModelProcessor
{
public:
    // Reports a route so that a profile asking for post-processing hears why it did not happen.
    bool hasUsableKey() const override { return true; }
    QCoro::Task<QString> process(QString text, QString inputLanguage, QString outputLanguage, QString instruction,
        bool skipTranslation, QList<GlossaryEntry> glossary) override;
};

class UnavailableTranslator : public TextTranslator
{
public:
    std::optional<QString> loadDeepLKey() const override { return std::nullopt; }
    QCoro::Task<std::optional<QString>> translateWithDeepL(
        QString text, QString sourceLanguage, QString targetLanguage, QString key) override;
    bool isSystemTranslationAvailable() const override { return false; }
    QCoro::Task<std::optional<QString>> translateWithSystem(
        QString text, QString sourceLanguage, QString targetLanguage) override;
};

}  // namespace quillorna
