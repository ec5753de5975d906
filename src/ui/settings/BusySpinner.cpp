/*
 * Draws a three-quarter arc and turns it by a timer that runs only while spinning is on and the
 * widget is visible.
 */
#include "ui/settings/BusySpinner.h"

#include <QPainter>

namespace quillorna {

BusySpinner::BusySpinner(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // At 30 degrees every 80 ms a full turn takes 12 steps, or 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    setVisible(false);
}

void BusySpinner::setSpinning(bool spinning)
{
    m_spinning = spinning;
    setVisible(spinning);
    updateTimer();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF bounds = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign makes the
    // arc turn clockwise: at 30 degrees it starts at -480.
    painter.drawArc(bounds, -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void BusySpinner::updateTimer()
{
    if (m_spinning && isVisible()) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

}  // namespace quillorna
