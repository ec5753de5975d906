#pragma once

#include <QString>

namespace quillorna {

// Lengths and cuts in user-perceived characters: a letter with its combining marks, or an
// emoji with its modifiers, counts as one.
qsizetype graphemeCount(const QString& text);
// The first or the last `count` user-perceived characters of the text (all of it when
// shorter), so that no letter is cut in half.
QString firstGraphemes(const QString& text, qsizetype count);
QString lastGraphemes(const QString& text, qsizetype count);

}  // namespace quillorna
