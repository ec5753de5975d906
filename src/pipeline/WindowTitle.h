#pragma once

#include <QString>

namespace quillorna {

// A window title as contact detection offers it to the user: chat-application suffixes
// removed, spaced em dashes turned into spaced hyphens, trimmed. Profile matching compares
// contact filters against this form too, so a filter taken from a title matches it.
QString cleanedWindowTitle(const QString& title);

}  // namespace quillorna
