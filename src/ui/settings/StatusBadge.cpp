#include "ui/settings/StatusBadge.h"

#include "settings/Palette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillorna {
namespace {

constexpr int dotSize = 8;
constexpr int dotSpacing = 6;
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int labelPixelSize = 12;
constexpr qreal capsuleOpacity = 0.12;

// The whole pixels a label needs: its advance is fractional, and the painter elides a text
// wider than the whole pixels it is given.
int labelWidth(const QFont& font, const QString& label)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(label)));
}

}  // namespace

StatusBadge::StatusBadge(Status status, const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_label(label)
{
    QFont labelFont = font();
    labelFont.setPixelSize(labelPixelSize);
    setFont(labelFont);
    // Shown whole when there is room; in a narrow row a long label is cut with an ellipsis
    // and the whole text is in the tool tip.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    setToolTip(m_label);
}

void StatusBadge::setStatus(Status status)
{
    if (m_status != status) {
        m_status = status;
        update();
    }
}

void StatusBadge::setLabel(const QString& label)
{
    if (m_label != label) {
        m_label = label;
        setAccessibleName(m_label);
        setToolTip(m_label);
        updateGeometry();
        update();
    }
}

const QColor& StatusBadge::color(Status status)
{
    switch (status) {
    case Status::configured:
        return Palette::statusSuccess();
    case Status::unknown:
        return Palette::statusWarning();
    case Status::error:
        return Palette::statusDanger();
    case Status::missing:
        break;
    }
    return Palette::statusNeutral();
}

QSize StatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = m_label.isEmpty() ? 0 : dotSpacing + labelWidth(font(), m_label);
    const int contentHeight = qMax(dotSize, metrics.height());
    return {horizontalPadding * 2 + dotSize + textWidth, verticalPadding * 2 + contentHeight};
}

QSize StatusBadge::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    const int shortest = horizontalPadding * 2 + dotSize + dotSpacing + labelWidth(font(), QStringLiteral("Wor\u2026"));
    return {qMin(whole.width(), shortest), whole.height()};
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor& statusColor = color(m_status);

    QColor capsule = statusColor;
    capsule.setAlphaF(static_cast<float>(capsule.alphaF() * capsuleOpacity));
    const QRectF bounds = QRectF(rect());
    const qreal radius = bounds.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(capsule);
    painter.drawRoundedRect(bounds, radius, radius);

    const qreal centreY = bounds.height() / 2.0;
    painter.setBrush(statusColor);
    painter.drawEllipse(QRectF(horizontalPadding, centreY - dotSize / 2.0, dotSize, dotSize));

    if (!m_label.isEmpty()) {
        painter.setPen(statusColor);
        const QRectF textArea(horizontalPadding + dotSize + dotSpacing, 0,
            bounds.width() - (horizontalPadding * 2 + dotSize + dotSpacing), bounds.height());
        const QString shown = painter.fontMetrics().elidedText(m_label, Qt::ElideRight, int(textArea.width()));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}

}  // namespace quillorna
