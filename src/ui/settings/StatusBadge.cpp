#include "ui/settings/StatusBadge.h"

#include "platform/ColorOpacity.h"
#include "platform/ColourContrast.h"
#include "settings/Palette.h"
#include "ui/settings/SettingsStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillorna {
namespace {

constexpr int dotSize = 8;
constexpr int dotSpacing = 6;
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int labelSize = 12;
constexpr qreal capsuleOpacity = 0.12;

// The whole pixels a label needs: its advance is fractional, and the painter wraps a text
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
    setFont(settingsFont(labelSize));
    // Shown whole: in a narrow row a long label wraps onto more lines.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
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

QColor StatusBadge::textColor() const
{
    // The status colour on its own faint tint is too light to read on a light window: the
    // text takes the shade of it that reads, on the window and on a card.
    const QColor capsule = platform::withOpacity(color(m_status), capsuleOpacity);
    const QColor window = palette().color(QPalette::Window);
    return platform::readableOn(color(m_status),
        {platform::over(capsule, window),
            platform::over(capsule, platform::over(Palette::surfaceSecondary(), window))});
}

int StatusBadge::textAreaWidth(int badgeWidth)
{
    return qMax(1, badgeWidth - (horizontalPadding * 2 + dotSize + dotSpacing));
}

QSize StatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = m_label.isEmpty() ? 0 : dotSpacing + labelWidth(font(), m_label);
    const int contentHeight = qMax(dotSize, metrics.height());
    return {horizontalPadding * 2 + dotSize + textWidth, verticalPadding * 2 + contentHeight};
}

// Narrower than the whole text only as far as its longest word: the text then wraps, it is
// never cut.
QSize StatusBadge::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    int longestWord = 0;
    for (const QString& word : m_label.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        longestWord = qMax(longestWord, labelWidth(font(), word));
    }
    const int shortest = horizontalPadding * 2 + dotSize + dotSpacing + longestWord;
    return {qMin(whole.width(), shortest), whole.height()};
}

bool StatusBadge::hasHeightForWidth() const
{
    return true;
}

int StatusBadge::heightForWidth(int width) const
{
    if (m_label.isEmpty()) {
        return sizeHint().height();
    }
    const QRect text = QFontMetrics(font()).boundingRect(
        QRect(0, 0, textAreaWidth(width), 100000), Qt::AlignLeft | Qt::TextWordWrap, m_label);
    return verticalPadding * 2 + qMax(dotSize, text.height());
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor& statusColor = color(m_status);

    // A row taller than the badge centres it; the badge keeps the height of its lines.
    const int contentHeight = qMin(height(), heightForWidth(width()));
    const QRectF bounds(0, (height() - contentHeight) / 2, width(), contentHeight);
    const QColor capsule = platform::withOpacity(statusColor, capsuleOpacity);
    // A capsule on one line; a rounded box around a text that wraps.
    const qreal lineHeight = verticalPadding * 2 + qMax(dotSize, fontMetrics().height());
    const qreal radius = qMin(bounds.height(), lineHeight) / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(capsule);
    painter.drawRoundedRect(bounds, radius, radius);

    // The dot stands by the first line.
    const qreal dotCentreY = bounds.top() + lineHeight / 2.0;
    painter.setBrush(statusColor);
    painter.drawEllipse(QRectF(horizontalPadding, dotCentreY - dotSize / 2.0, dotSize, dotSize));

    if (!m_label.isEmpty()) {
        painter.setPen(textColor());
        const QRectF textArea(horizontalPadding + dotSize + dotSpacing, bounds.top() + verticalPadding,
            textAreaWidth(width()), bounds.height() - verticalPadding * 2);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_label);
    }
}

}  // namespace quillorna
