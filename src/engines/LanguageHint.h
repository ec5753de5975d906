#pragma once

#include <QString>

#include <optional>

namespace quillorna {

// The two-letter language of a spoken-language hint: none for no hint, a blank one or
// "auto" (any case); else, lower-cased, the part before the first "-" ("de-DE" gives "de")
// or the first two characters ("pt_BR" gives "pt", "yue" gives "yu").
std::optional<QString> languageCodeFromHint(const std::optional<QString>& hint);

}  // namespace quillorna
