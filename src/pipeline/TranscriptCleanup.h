#pragma once

#include <QString>

namespace quillorna {

// Removes the non-speech tags that engines write into their text ("[BLANK_AUDIO]",
// "(music)", any bracketed run of letters), folds white-space runs and trims the ends.
QString cleanTranscript(const QString& text);

}  // namespace quillorna
