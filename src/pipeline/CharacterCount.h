#pragma once

#include <QString>

namespace quillorna {

// The number of characters a person sees: an accented letter written with a combining
// mark or an emoji with a skin tone counts once, however many UTF-16 units it takes.
qsizetype characterCount(const QString& text);

}  // namespace quillorna
