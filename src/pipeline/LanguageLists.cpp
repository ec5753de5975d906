/*
 * Holds the one table of languages and answers lookups by code. Both name functions go through
 * languageEntry(), which searches the table from the front, and fall back to the code itself.
 */
#include "pipeline/LanguageLists.h"

#include <algorithm>
#include <vector>

namespace quillorna {

std::span<const LanguageEntry> languageList()
{
    // Built on the first call and never changed afterwards, so the returned span stays valid while
    // the program runs. The last column is false for the final seven entries, Bulgarian to Greek.
    static const std::vector<LanguageEntry> entries = {
        {"auto", "Auto-detect", "Same as spoken (no translation)", true},
        {"en", "English", "English", true},
        {"de", "German", "German", true},
        {"fr", "French", "French", true},
        {"es", "Spanish", "Spanish", true},
        {"it", "Italian", "Italian", true},
        {"pt-BR", "Portuguese", "Portuguese", true},
        {"ru-RU", "Russian", "Russian", true},
        {"zh-CN", "Chinese", "Chinese (Simplified)", true},
        {"ja-JP", "Japanese", "Japanese", true},
        {"ko-KR", "Korean", "Korean", true},
        {"ar-SA", "Arabic", "Arabic", true},
        {"tr-TR", "Turkish", "Turkish", true},
        {"nl-NL", "Dutch", "Dutch", true},
        {"pl-PL", "Polish", "Polish", true},
        {"uk-UA", "Ukrainian", "Ukrainian", true},
        {"hi-IN", "Hindi", "Hindi", true},
        {"bg-BG", "Bulgarian", "Bulgarian", false},
        {"cs-CZ", "Czech", "Czech", false},
        {"sv-SE", "Swedish", "Swedish", false},
        {"da-DK", "Danish", "Danish", false},
        {"fi-FI", "Finnish", "Finnish", false},
        {"ro-RO", "Romanian", "Romanian", false},
        {"el-GR", "Greek", "Greek", false},
    };
    return entries;
}

std::optional<LanguageEntry> languageEntry(const QString& code)
{
    const auto entries = languageList();
    // Compares whole codes: "pt-BR" is found, while "pt" or "pt-br" is not.
    const auto found
        = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.code == code; });
    if (found == entries.end()) {
        return std::nullopt;
    }
    return *found;
}

QString writtenLanguageName(const QString& code)
{
    const auto entry = languageEntry(code);
    // Differs from the spoken name in two entries: "zh-CN" gives "Chinese (Simplified)" here and
    // "Chinese" there, and "auto" gives "Same as spoken (no translation)" instead of
    // "Auto-detect".
    return entry ? entry->writtenName : code;
}

QString spokenLanguageName(const QString& code)
{
    const auto entry = languageEntry(code);
    return entry ? entry->spokenName : code;
}

}  // namespace quillorna
