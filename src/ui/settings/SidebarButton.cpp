#include "ui/settings/SidebarButton.h"

#include "ui/settings/ChoiceAccessibility.h"
#include "ui/settings/FocusRing.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include "settings/Palette.h"

#include <QPainter>

namespace quillorna {
namespace {

constexpr int sidebarHorizontalPadding = 10;
constexpr int sidebarVerticalPadding = 7;
constexpr int sidebarIconFrameWidth = 20;
constexpr int spacing = 8;
constexpr int textPixelSize = 13;
constexpr qreal sidebarCornerRadius = 6;

}  // namespace

SidebarButton::SidebarButton(
    const QString& title, const QString& icon, bool isSelected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_isSelected(isSelected)
{
    setText(title);
    setFont(settingsFont(textPixelSize));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    // A screen reader hears which tab shows; a click only runs the action, which selects.
    exposeAsChoice(*this, ChoiceRole::tab);
    setChecked(isSelected);
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

void SidebarButton::setSelected(bool selected)
{
    if (m_isSelected != selected) {
        m_isSelected = selected;
        setChecked(selected);
        update();
    }
}

void SidebarButton::nextCheckState()
{
}

QColor SidebarButton::backgroundColor() const
{
    return m_isSelected ? Palette::accentPurple() : QColor(Qt::transparent);
}

// The surface colour is a translucent tint meant for backgrounds; on the opaque accent
// fill the selected row reads in white instead, which stays legible on either scheme.
QColor SidebarButton::titleColor() const
{
    return m_isSelected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
}

QColor SidebarButton::iconColor() const
{
    return m_isSelected ? QColor(Qt::white) : palette().color(QPalette::PlaceholderText);
}

QSize SidebarButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int contentHeight = qMax(metrics.height(), glyphSize);
    return {sidebarHorizontalPadding * 2 + sidebarIconFrameWidth + spacing + metrics.horizontalAdvance(text()),
        sidebarVerticalPadding * 2 + contentHeight};
}

QSize SidebarButton::minimumSizeHint() const
{
    return {sidebarHorizontalPadding * 2 + sidebarIconFrameWidth, sizeHint().height()};
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(bounds, sidebarCornerRadius, sidebarCornerRadius);
    // The focus ring only for keyboard users, as the desktop's own buttons do.
    // On the chosen tab's accent fill the ring is drawn in white inside it, else in the ring's
    // own colour, which stands out from the sidebar on either scheme.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(m_isSelected ? QColor(Qt::white) : focusRingColour(palette()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(2, 2, -2, -2), sidebarCornerRadius - 1, sidebarCornerRadius - 1);
    }

    const QPixmap glyph = symbolPixmap(m_icon, glyphSize, iconColor(), devicePixelRatioF());
    const qreal iconLeft = sidebarHorizontalPadding + (sidebarIconFrameWidth - glyphSize) / 2.0;
    if (!glyph.isNull()) {
        painter.drawPixmap(QPointF(iconLeft, (bounds.height() - glyphSize) / 2.0), glyph);
    }

    const qreal textLeft = sidebarHorizontalPadding + sidebarIconFrameWidth + spacing;
    painter.setPen(titleColor());
    painter.drawText(QRectF(textLeft, 0, bounds.width() - textLeft - sidebarHorizontalPadding, bounds.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace quillorna
