#include "ui/settings/SettingsCard.h"

#include "platform/ColourContrast.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int padding = 16;
constexpr qreal cornerRadius = 10;
// The outline is the text colour faded far back, so it shows on either colour scheme.
constexpr float outlineOpacity = 0.12f;

}  // namespace

SettingsCard::SettingsCard(QWidget* content, QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
    if (content != nullptr) {
        m_layout->addWidget(content);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Drawn as its straight parts and four small corners, not as one outlined path the height of
// the card: the raster engine hands a path with hundreds of rows to its fill threads, and
// starting them for every card cost the window's first paint more than the drawing itself.
// The pixels are those of the outlined path over the card's own colour.
void SettingsCard::paintEvent(QPaintEvent*)
{
    const QColor fill = palette().color(QPalette::Window);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(outlineOpacity);
    const QColor edge = platform::over(outline, fill);
    const int corner = int(cornerRadius);
    const QRect card = rect();
    if (card.width() <= 2 * corner || card.height() <= 2 * corner) {
        paintOutlinedCard(card, fill, outline);
        return;
    }

    QPainter painter(this);
    const QRect middle = card.adjusted(corner, 0, -corner, 0);
    painter.fillRect(middle.adjusted(0, 1, 0, -1), fill);
    painter.fillRect(QRect(card.left() + 1, card.top() + corner, corner - 1, card.height() - 2 * corner), fill);
    painter.fillRect(QRect(middle.right() + 1, card.top() + corner, corner - 1, card.height() - 2 * corner), fill);
    painter.fillRect(QRect(middle.left(), card.top(), middle.width(), 1), edge);
    painter.fillRect(QRect(middle.left(), card.bottom(), middle.width(), 1), edge);
    painter.fillRect(QRect(card.left(), card.top() + corner, 1, card.height() - 2 * corner), edge);
    painter.fillRect(QRect(card.right(), card.top() + corner, 1, card.height() - 2 * corner), edge);
    painter.end();

    const QSize cornerSize(corner, corner);
    for (const QPoint& at :
        {card.topLeft(), QPoint(card.right() - corner + 1, card.top()), QPoint(card.left(), card.bottom() - corner + 1),
            QPoint(card.right() - corner + 1, card.bottom() - corner + 1)}) {
        paintOutlinedCard(QRect(at, cornerSize), fill, outline);
    }
}

// The card as one outlined path, where `area` shows it.
void SettingsCard::paintOutlinedCard(const QRect& area, const QColor& fill, const QColor& outline)
{
    QPainter painter(this);
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroked inside the bounds: the 1 px line sits half a pixel in.
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

}  // namespace quillorna
