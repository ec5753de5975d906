#pragma once

#include <QColor>
#include <QtGlobal>

#include <vector>

class QPainter;
class QPalette;
class QRectF;
class QString;
class QWidget;

namespace quillorna {

// What the windows lay under their controls: the window's colour, alone and under each of the
// translucent surfaces (the sidebar's and the setup window's, the cards of the what's-new sheet).
std::vector<QColor> surfacesOver(const QColor& window);

// The colour of the keyboard's ring: the palette's highlight where it stands out 3:1 from
// every surface the window shows and from `fill` (the face of the control inside the ring,
// none for a control without one), else the window's text colour, which does on either scheme
// and on the accent fill.
QColor focusRingColour(const QPalette& palette, const QColor& fill = QColor());

// The ring's colour where it is drawn over the edge of a control a desktop style drew: it also
// stands out 3:1 from the control's `face` and from the edges such styles draw (the palette's
// mid shade, the window's colour darkened).
QColor focusRingColourOverControl(const QPalette& palette, const QColor& face);

// The ring's colour where it is drawn on `background` alone (a selected row of a list): the
// first of the highlight and the text colours that stands out 3:1 from it.
QColor focusRingColourOn(const QPalette& palette, const QColor& background);

// The outline of a check box, a radio button, a slider's groove and handle: the palette's mid
// shade, darkened on a light window and lightened on a dark one until it stands out from every
// surface with room to spare over 3:1, so that the control's edge shows where it is.
QColor controlEdgeColour(const QPalette& palette);

// The keyboard's place on a control that draws itself: a 2 px ring in focusRingColour(), 1 px
// in from the widget's edge. Leaves the painter as it found it.
void drawFocusRing(QPainter& painter, const QWidget& widget, qreal radius, const QColor& fill = QColor());

// A 2 px ring in `colour` just inside `bounds`. Leaves the painter as it found it.
void drawRing(QPainter& painter, const QRectF& bounds, qreal radius, const QColor& colour);

// The style sheet rule that rings a button filled with the accent while it has the keyboard's
// focus: 2 px in the window's text colour, which stands out 3:1 from the accent and from the
// window on either scheme. `padding` is the button's own less the ring, so that it keeps its
// size ("2px 10px" for a button padded "4px 12px" without a border).
QString filledButtonFocusRule(const QString& selector, const QString& padding);

}  // namespace quillorna
