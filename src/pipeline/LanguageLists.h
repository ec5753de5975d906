#pragma once

#include <QString>

#include <optional>
#include <span>

namespace quillorna {

// One entry of the spoken- and written-language lists, which share codes and order.
struct LanguageEntry {
    QString code;
    QString spokenName;
    QString writtenName;
    // Whether text may be translated into this language without the language model.
    bool translatableWithoutLanguageModel;
};

// The 24 entries, "auto" first.
std::span<const LanguageEntry> languageList();

// The entry whose code matches exactly (case-sensitive), if any.
std::optional<LanguageEntry> languageEntry(const QString& code);

// The written-language name of a code, or the code itself when the list lacks it.
QString writtenLanguageName(const QString& code);

// The spoken-language name of a code, or the code itself when the list lacks it.
QString spokenLanguageName(const QString& code);

}  // namespace quillorna
