/*
 * Moves the keyboard focus off a control before it is hidden, and gets a screen reader to speak a
 * text. showInRow() goes over the row in passes: it shows what stays, picks a new holder for the
 * focus, and hides the rest last.
 */
#include "ui/settings/FocusHandOver.h"

#include <QAccessible>
#include <QWidget>

namespace quillorna {

void showInRow(std::initializer_list<RowControl> controls)
{
    if (controls.size() == 0) {
        return;
    }
    // The window remembers its focus widget even while another window is active. The first control
    // is asked for it, so the whole row must share one window.
    QWidget* focused = controls.begin()->control->window()->focusWidget();
    bool focusGoes = false;
    for (const RowControl& row : controls) {
        if (row.shown) {
            row.control->setVisible(true);
        } else if (focused != nullptr && (row.control == focused || row.control->isAncestorOf(focused))) {
            focusGoes = true;
        }
    }
    if (focusGoes) {
        QWidget* taker = controls.begin()->control->parentWidget();
        for (const RowControl& row : controls) {
            if (row.shown && row.control->isEnabled() && (row.control->focusPolicy() & Qt::TabFocus) != 0) {
                taker = row.control;
                break;
            }
        }
        // With none of them left, the row itself holds the keyboard: Space does nothing
        // there, and Tab goes on from it.
        if (taker != nullptr) {
            taker->setFocus(Qt::OtherFocusReason);
        }
    }
    // Hiding waits until here because Qt moves the focus itself when its holder is hidden.
    for (const RowControl& row : controls) {
        if (!row.shown) {
            row.control->setVisible(false);
        }
    }
}

void announce(QWidget& focused, const QString& text)
{
    if (focused.accessibleDescription() != text) {
        focused.setAccessibleDescription(text);
        return;
    }
    // Qt sends no event when the description is set to the text it already has, so this one is
    // sent by hand.
    QAccessibleEvent again(&focused, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&again);
}

}  // namespace quillorna
