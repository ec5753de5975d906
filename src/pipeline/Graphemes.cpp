#include "pipeline/Graphemes.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace quillorna {
namespace {

// Offsets at which a user-perceived character begins, plus the text's end.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary()) {
        boundaries.append(position);
    }
    return boundaries;
}

}  // namespace

qsizetype graphemeCount(const QString& text)
{
    return graphemeBoundaries(text).size();
}

QString firstGraphemes(const QString& text, qsizetype count)
{
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    if (count >= boundaries.size()) {
        return text;
    }
    if (count <= 0) {
        return QString();
    }
    // boundaries[i] is the end of character i.
    return text.left(boundaries.at(count - 1));
}

QString lastGraphemes(const QString& text, qsizetype count)
{
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    if (count >= boundaries.size()) {
        return text;
    }
    if (count <= 0) {
        return QString();
    }
    // boundaries[i] is the end of character i; the wanted text starts where character
    // (size - count - 1) ends.
    return text.mid(boundaries.at(boundaries.size() - count - 1));
}

}  // namespace quillorna
