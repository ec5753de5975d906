#include "ui/settings/FocusRing.h"

#include <QPainter>
#include <QWidget>

namespace quillorna {

void drawFocusRing(QPainter& painter, const QWidget& widget, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

}  // namespace quillorna
