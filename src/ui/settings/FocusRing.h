#pragma once

#include <QtGlobal>

class QPainter;
class QWidget;

namespace quillorna {

// The keyboard's place on a control that draws itself: a 2 px ring in the palette's
// highlight colour, 1 px in from the widget's edge. Leaves the painter as it found it.
void drawFocusRing(QPainter& painter, const QWidget& widget, qreal radius);

}  // namespace quillorna
