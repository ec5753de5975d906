/*
 * Counts the grapheme boundaries after the start: "e" plus a combining accent gives 1, empty text
 * 0.
 */
#include "pipeline/CharacterCount.h"

#include <QTextBoundaryFinder>

namespace quillorna {

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (boundaries.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

}  // namespace quillorna
