/*
 * Paints the dictation card in three passes from a finished layout: the shape with its shadow and
 * stop button, the texts, and the phase icon. The widget keeps the first two in images and paints
 * the icon over them for each animation frame, so only the icon may depend on time. The waveform's
 * random peaks and periods are the one state kept between frames; restart() sets them and painting
 * only reads them.
 */
#include "platform/linux/OverlayCardPainting.h"

#include "platform/ColorOpacity.h"
#include "platform/linux/OverlayCardLayout.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace platform {

// Peaks lie from 10 up to 26 pixels, so above the resting height of 4, and periods from 300 up to
// 600 milliseconds.
void OverlayWaveform::restart()
{
    auto* random = QRandomGenerator::global();
    for (std::size_t bar = 0; bar < m_peaks.size(); ++bar) {
        m_peaks[bar] = 10 + random->generateDouble() * 16;
        m_periods[bar] = 300 + random->generateDouble() * 300;
    }
}

// A bar's height follows from the elapsed time alone, so skipped frames do no harm. With a period
// of 400 and a peak of 20, bar 1 at 710 ms has local 640 and swing 1.6; that folds back to 0.4,
// eases to 0.32 and gives 4 + 16 * 0.32 = 9.12 pixels.
void OverlayWaveform::paint(QPainter& painter, const QRectF& frame, const QColor& accent, double elapsed) const
{
    constexpr double barWidth = 3;
    constexpr double barSpacing = 2;
    constexpr double restingHeight = 4;
    const double totalWidth = m_peaks.size() * barWidth + (m_peaks.size() - 1) * barSpacing;
    const QEasingCurve easing(QEasingCurve::InOutQuad);
    double left = frame.center().x() - totalWidth / 2;
    for (std::size_t bar = 0; bar < m_peaks.size(); ++bar, left += barWidth + barSpacing) {
        // Up and down between the resting height and the peak, starting a little later for
        // each bar to the right.
        const double local = std::max(0.0, elapsed - bar * 70.0);
        // One period is the way up and the next the way down. Before the first restart() the
        // periods are zero; the check avoids dividing by them and leaves the bars at rest.
        const double swing = m_periods[bar] > 0 ? std::fmod(local / m_periods[bar], 2.0) : 0.0;
        const double progress = easing.valueForProgress(swing <= 1.0 ? swing : 2.0 - swing);
        const double height = restingHeight + (m_peaks[bar] - restingHeight) * progress;
        const QRectF rect(left, frame.center().y() - height / 2, barWidth, height);
        // The gradient spans the bar's present height, so the fainter end stays at its top as it
        // moves.
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, withOpacity(accent, 0.7 * 0.8));
        gradient.setColorAt(1, withOpacity(accent, 0.8));
        QPainterPath path;
        path.addRoundedRect(rect, 1.5, 1.5);
        painter.fillPath(path, gradient);
    }
}

// The widget may run this on a pool thread while its own thread waits, and reuses the image while
// its CardShape compares equal. Any further content or layout value used here has to join that
// comparison, or an outdated image stays on screen.
void paintCardShape(QPainter& painter, const OverlayContent& content, const OverlayCardLayout& layout)
{
    constexpr double radius = OverlayCardLayout::cornerRadius;
    painter.setRenderHint(QPainter::Antialiasing);

    // A soft shadow: layers that grow and fade below the card.
    const QRectF shadowBase = layout.card.translated(0, 6);
    constexpr int shadowLayers = 8;
    // From the widest layer (spread 16, factor 1/8 * 1/9) in to the narrowest (spread 2, factor
    // 1/8 * 8/9). They overlap, so the shadow deepens towards the card.
    for (int layer = shadowLayers; layer >= 1; --layer) {
        const double spread = layer * 2.0;
        QPainterPath path;
        path.addRoundedRect(shadowBase.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
        painter.fillPath(
            path, withOpacity(content.shadowColor, 1.0 / shadowLayers * (1.0 - double(layer) / (shadowLayers + 1))));
    }

    QPainterPath card;
    card.addRoundedRect(layout.card, radius, radius);
    // The card hides what is behind it: a compositor would otherwise show a light window
    // through the tint, and the card's texts are coloured to read on the dark card.
    QColor base = content.background;
    base.setAlphaF(1.0);
    painter.fillPath(card, base);
    painter.fillPath(card, content.background);
    QPainterPath border;
    // Inset by half the pen's width, so the stroke's outer edge meets the card's edge.
    border.addRoundedRect(layout.card.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    painter.strokePath(border, QPen(content.borderColor, 0.5));

    if (layout.stop.isEmpty()) {
        return;
    }
    // The stop button: a filled square in a faint circle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(content.foreground, 0.12));
    painter.drawEllipse(layout.stop);
    const QPointF stopCentre = layout.stop.center();
    QPainterPath square;
    square.addRoundedRect(QRectF(stopCentre.x() - 4, stopCentre.y() - 4, 8, 8), 1.5, 1.5);
    painter.fillPath(square, withOpacity(content.foreground, 0.8));
}

// The runs arrive already wrapped, elided and placed, so nothing is measured here.
void paintCardTexts(QPainter& painter, const OverlayCardLayout& layout)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const OverlayTextRun& run : layout.texts) {
        painter.setFont(run.font);
        painter.setPen(run.color);
        painter.drawText(run.rect, Qt::AlignLeft | Qt::AlignVCenter, run.text);
    }
}

// Antialiasing is left to the caller to switch on, and the painter's pen and brush are left
// changed.
void paintCardIcon(QPainter& painter, const OverlayContent& content, const QRectF& frame,
    const OverlayWaveform& waveform, double elapsedMilliseconds)
{
    const QPointF centre = frame.center();
    switch (content.icon) {
    case OverlayContent::Icon::none:
        return;
    case OverlayContent::Icon::waveform:
        waveform.paint(painter, frame, content.accent, elapsedMilliseconds);
        return;
    case OverlayContent::Icon::spinner: {
        // The indeterminate spinner at 0.6 of its size.
        const double radius = frame.width() * 0.6 / 2 - 1.5;
        // One turn a second. At 250 ms this is 90 degrees; drawArc counts sixteenths of a degree
        // counter-clockwise, so the negative start of -1440 turns the arc clockwise.
        const double turn = std::fmod(elapsedMilliseconds / 1000.0, 1.0) * 360.0;
        painter.setPen(QPen(withOpacity(content.iconColor, 0.25), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // In a 32 pixel frame the radius is 9.6 - 1.5 = 8.1, so the 2.5 pixel stroke ends at 9.35,
        // just inside 9.6.
        const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        painter.drawEllipse(ring);
        painter.setPen(QPen(content.iconColor, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, int(-turn * 16), 90 * 16);
        return;
    }
    case OverlayContent::Icon::sparkles:
    case OverlayContent::Icon::checkmark:
    case OverlayContent::Icon::warning:
        break;
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(content.iconBackground);
    painter.drawEllipse(frame);
    QPen pen(content.iconColor, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (content.icon == OverlayContent::Icon::sparkles) {
        // A four-pointed star with a small one beside it.
        const auto star = [&](QPointF at, double size) {
            // Each curve runs from tip to tip with the centre as its control point, which pulls
            // the sides inwards.
            QPainterPath path;
            path.moveTo(at.x(), at.y() - size);
            path.quadTo(at, QPointF(at.x() + size, at.y()));
            path.quadTo(at, QPointF(at.x(), at.y() + size));
            path.quadTo(at, QPointF(at.x() - size, at.y()));
            path.quadTo(at, QPointF(at.x(), at.y() - size));
            painter.fillPath(path, content.iconColor);
        };
        star(centre + QPointF(-1.5, 1), 7);
        star(centre + QPointF(5, -5), 3.5);
    } else if (content.icon == OverlayContent::Icon::checkmark) {
        painter.setPen(pen);
        painter.drawPolyline(
            QPolygonF({centre + QPointF(-5.5, 0.5), centre + QPointF(-1.5, 4.5), centre + QPointF(5.5, -4.5)}));
    } else {
        pen.setWidthF(1.8);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(QPolygonF({centre + QPointF(0, -7), centre + QPointF(7, 6), centre + QPointF(-7, 6)}));
        painter.drawLine(centre + QPointF(0, -2.5), centre + QPointF(0, 1.5));
        // The round cap turns this single point into the exclamation mark's dot, as wide as the
        // pen.
        painter.drawPoint(centre + QPointF(0, 4));
    }
}

}  // namespace platform
