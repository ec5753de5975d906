#pragma once

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QStringView>

class QAbstractButton;
class QLabel;

namespace quillorna {

// The symbol names the views use ("brain", "checkmark.circle.fill", ...) drawn from the
// desktop's icon theme, tinted in one colour like a glyph. Check, cross and warning are
// drawn by hand when the theme has no icon for them; any other name the theme cannot
// serve, or that the table does not know, draws nothing (a null pixmap).
QPixmap symbolPixmap(QStringView symbolName, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Looks the symbol up in the icon theme and draws it at this size, so that the first
// symbolPixmap() of it in any colour costs only the tint.
void loadSymbol(QStringView symbolName, int size, qreal devicePixelRatio = 1.0);

// The hand-drawn form alone, as shown when the theme lacks the icon: check, cross and
// warning symbols; a null pixmap for every other name.
QPixmap drawnSymbolPixmap(QStringView symbolName, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Shows the symbol on the label, or as the button's icon, in a colour of the widget's
// palette; drawn again when the colour scheme switches.
void setSymbol(QLabel* label, QStringView symbolName, int size, QPalette::ColorRole role);
void setSymbolIcon(QAbstractButton* button, QStringView symbolName, int size, QPalette::ColorRole role);

}  // namespace quillorna
