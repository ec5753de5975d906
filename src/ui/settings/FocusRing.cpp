#include "ui/settings/FocusRing.h"

#include "platform/ColourContrast.h"

#include <QPainter>
#include <QString>
#include <QWidget>

namespace quillorna {

QColor focusRingColour(const QPalette& palette, const QColor& fill)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor face = fill.isValid() ? platform::over(fill, window) : window;
    const QColor highlight = palette.color(QPalette::Highlight);
    if (platform::leastContrast(highlight, {window, face}) >= 3.0) {
        return highlight;
    }
    return palette.color(QPalette::WindowText);
}

void drawFocusRing(QPainter& painter, const QWidget& widget, qreal radius, const QColor& fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusRingColour(widget.palette(), fill), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

QString filledButtonFocusRule(const QString& selector, const QString& padding)
{
    return QStringLiteral("%1:focus { border: 2px solid palette(window-text); padding: %2; }").arg(selector, padding);
}

}  // namespace quillorna
