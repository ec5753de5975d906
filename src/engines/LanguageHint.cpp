/*
 * Reduces a spoken-language hint to a bare code, trimming and lower-casing before any test so that
 * " AUTO " counts as no hint.
 */
#include "engines/LanguageHint.h"

namespace quillorna {

std::optional<QString> languageCodeFromHint(const std::optional<QString>& hint)
{
    if (!hint) {
        return std::nullopt;
    }
    const QString lowered = hint->trimmed().toLower();
    if (lowered.isEmpty() || lowered == u"auto") {
        return std::nullopt;
    }
    const qsizetype hyphen = lowered.indexOf(QLatin1Char('-'));
    return hyphen >= 0 ? lowered.left(hyphen) : lowered.left(2);
}

}  // namespace quillorna
