#include "ui/settings/SettingsCard.h"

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

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(outlineOpacity);
    // Stroked inside the bounds: the 1 px line sits half a pixel in.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
}

}  // namespace quillorna
