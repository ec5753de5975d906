#include "ui/ai-profiles/TitlePickerPopover.h"

#include "ui/settings/SettingsStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quillorna {
namespace {

// Wide enough for an ordinary window title, never running past a screen's edge.
constexpr int popoverWidth = 420;

}  // namespace

TitlePickerPopover::TitlePickerPopover(
    const QStringList& titles, std::function<void(const QString&)> onSelect, QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(200);
    setMaximumWidth(popoverWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Select a window title:"), this);
    heading->setFont(settingsFont(11, QFont::Medium));
    heading->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(heading);
    for (const QString& title : titles) {
        // A long title is cut in its middle, where titles differ least; the tool tip holds it whole.
        auto* button = new QPushButton(this);
        button->setText(button->fontMetrics().elidedText(title, Qt::ElideMiddle, popoverWidth - 40));
        button->setToolTip(title);
        button->setAccessibleName(title);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; }"));
        connect(button, &QPushButton::clicked, this, [this, title, onSelect] {
            onSelect(title);
            close();
        });
        layout->addWidget(button);
    }
}

void TitlePickerPopover::popUp(QWidget* anchor)
{
    adjustSize();
    QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen* screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        position.setX(qBound(available.left(), position.x(), qMax(available.left(), available.right() - width())));
        if (position.y() + height() > available.bottom()) {
            position.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
        }
    }
    move(position);
    show();
}

void TitlePickerPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

}  // namespace quillorna
