#pragma once

#include <QColor>
#include <QtGlobal>

class QPainter;
class QPalette;
class QString;
class QWidget;

namespace quillorna {

// The colour of the keyboard's ring: the palette's highlight where it stands out 3:1 from the
// window and from `fill` (the face of the control inside the ring, none for a control without
// one), else the window's text colour, which does on either scheme and on the accent fill.
QColor focusRingColour(const QPalette& palette, const QColor& fill = QColor());

// The keyboard's place on a control that draws itself: a 2 px ring in focusRingColour(), 1 px
// in from the widget's edge. Leaves the painter as it found it.
void drawFocusRing(QPainter& painter, const QWidget& widget, qreal radius, const QColor& fill = QColor());

// The style sheet rule that rings a button filled with the accent while it has the keyboard's
// focus: 2 px in the window's text colour, which stands out 3:1 from the accent and from the
// window on either scheme. `padding` is the button's own less the ring, so that it keeps its
// size ("2px 10px" for a button padded "4px 12px" without a border).
QString filledButtonFocusRule(const QString& selector, const QString& padding);

}  // namespace quillorna
