/*
 * Shows a text in a message box that stays bounded in size, with a button to copy it and one to
 * close. The constructor lets QMessageBox build its own labels first and then moves the
 * informative one into a scroll area in the same grid cell. The alert does not touch the clipboard
 * itself: the caller asks copyWasChosen() after it is answered.
 */
#include "app/LastDictationAlert.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace quillorna {
namespace {

constexpr int maximumTextHeight = 320;
constexpr int textWidth = 420;

// QMessageBox grows with its text without end; its informative label goes into a scroll
// area of bounded height instead, in the label's place.
void makeInformativeTextScroll(QMessageBox& box)
{
    // The label is found by the object name Qt gives it internally. If the name or the grid layout
    // is not there, the box is left as Qt built it: the text still shows, without scrolling.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid) {
        return;
    }
    const int index = grid->indexOf(label);
    if (index < 0) {
        return;
    }
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    // Read before the label is removed, since the layout forgets its cell with it.
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);

    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("lastDictationScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A dictation is shown as spoken, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedWidth(textWidth);
    scroll->setWidget(label);
    // The scroll bar's width is added on top, so it does not cover the text when it appears.
    scroll->setFixedWidth(textWidth + scroll->verticalScrollBar()->sizeHint().width());
    // A short text gets just the height it needs, say 90, while one that needs 900 is held at 320
    // and scrolls.
    scroll->setFixedHeight(qMin(label->heightForWidth(textWidth), maximumTextHeight));
    grid->addWidget(scroll, row, column, rowSpan, columnSpan);
}

}  // namespace

LastDictationAlert::LastDictationAlert(const QString& text, QWidget* parent)
    : QMessageBox(parent)
{
    setWindowTitle(QStringLiteral("Last Dictation"));
    setText(QStringLiteral("Last Dictation"));
    setTextFormat(Qt::PlainText);
    setInformativeText(text);
    m_copyButton = addButton(QStringLiteral("Copy to Clipboard"), QMessageBox::AcceptRole);
    m_closeButton = addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    setDefaultButton(static_cast<QPushButton*>(m_copyButton));
    // Escape counts as Close, so it never reads as a wish to copy.
    setEscapeButton(m_closeButton);
    // Comes after the informative text is set, because QMessageBox creates that label only then.
    makeInformativeTextScroll(*this);
}

}  // namespace quillorna
