/*
 * Walks all widgets shown in a window and compares the room each text has with the room it needs,
 * as the widgets' own size hints give it. layoutFaults picks out the widgets that hold text and
 * passes them to the helpers for fit, for clipping by ancestors and for the look of disabled
 * buttons. The geometry is read as it stands, so the window must be laid out beforehand. Nothing
 * is changed for good: a disabled button is enabled only while its picture is taken.
 */
#include "LayoutFaults.h"

#include "FaultText.h"

#include "ui/settings/StatusBadge.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

namespace testing_support {
namespace {

QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* badge = qobject_cast<const quillorna::StatusBadge*>(widget)) {
        return badge->label();
    }
    if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
        return box->currentText();
    }
    return {};
}

// A widget reaching past the left or right edge of an ancestor is cut there: every
// ancestor clips its children, a scroll area's viewport included.
std::optional<QString> cutByAncestor(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* ancestor = widget->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        const QRect inAncestor(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
        // QRect::right() is the last pixel inside, hence the - 1: a 100 px widget at x 0 ends at
        // 99 and just fits a 100 px ancestor, while at x 10 it ends at 109 and is cut.
        if (inAncestor.left() < 0 || inAncestor.right() > ancestor->width() - 1) {
            return QStringLiteral("reaches out of its %1 (x %2..%3 of %4 px)")
                .arg(QString::fromLatin1(ancestor->metaObject()->className()))
                .arg(inAncestor.left())
                .arg(inAncestor.right())
                .arg(ancestor->width());
        }
        if (ancestor == window) {
            break;
        }
    }
    return std::nullopt;
}

// Measures by kind: a wrapping text by its height at the present width, other text by the width of
// its size hint. An empty result means that it fits.
std::optional<QString> textDoesNotFit(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty()) {
            return std::nullopt;
        }
        if (label->wordWrap()) {
            // The width of a wrapping label says little, as it can always break lines. If its text
            // takes 34 px at this width and the label is 17 px high, the second line is lost.
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed) {
                return QStringLiteral("wraps to %1 px of height, has %2").arg(needed).arg(label->height());
            }
            return std::nullopt;
        }
    } else if (qobject_cast<const QAbstractButton*>(widget) && textOf(widget).isEmpty()) {
        // A button with only an icon has no text to cut.
        return std::nullopt;
    } else if (widget->hasHeightForWidth()) {
        // A text that wraps (a badge): as narrow as its longest word, as tall as its lines.
        if (widget->width() < widget->minimumSizeHint().width()) {
            return QStringLiteral("needs %1 px of width, has %2")
                .arg(widget->minimumSizeHint().width())
                .arg(widget->width());
        }
        const int needed = widget->heightForWidth(widget->width());
        if (widget->height() < needed) {
            return QStringLiteral("wraps to %1 px of height, has %2").arg(needed).arg(widget->height());
        }
        return std::nullopt;
    }
    // Reached by labels that do not wrap and by buttons with text; both need their whole text on
    // one line.
    const int needed = widget->sizeHint().width();
    if (widget->width() < needed) {
        return QStringLiteral("needs %1 px of width, has %2").arg(needed).arg(widget->width());
    }
    return std::nullopt;
}

// Its text colour when disabled is not the enabled one, and drawn disabled and then, for a
// moment, enabled, the two pictures differ.
bool looksDisabled(QAbstractButton* button)
{
    const QPalette& colours = button->palette();
    const QPalette::ColorRole text = button->foregroundRole();
    // With one text colour for both states the label reads the same, whatever else the pictures
    // show, so this is decided without drawing.
    if (colours.color(QPalette::Disabled, text) == colours.color(QPalette::Active, text)) {
        return false;
    }
    const QImage disabled = button->grab().toImage();
    // The button must come in disabled, since it is left disabled below. grab() draws at once, so
    // no event loop has to run in between.
    button->setEnabled(true);
    const QImage enabled = button->grab().toImage();
    button->setEnabled(false);
    return disabled != enabled;
}

}  // namespace

QStringList layoutFaults(QWidget& window)
{
    QStringList faults;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisibleTo() also holds for widgets scrolled out of view, so what is below the fold is
        // checked too. Widgets that are windows themselves have a layout of their own.
        if (!widget->isVisibleTo(&window) || widget->isWindow()) {
            continue;
        }
        if (const auto* bar = qobject_cast<const QScrollBar*>(widget)) {
            if (bar->orientation() == Qt::Horizontal) {
                // Qt puts a scroll bar into a container inside the scroll area, so the area to
                // name is the grandparent.
                faults << QStringLiteral("a horizontal scroll bar under %1")
                              .arg(QString::fromLatin1(bar->parentWidget()->parentWidget()->metaObject()->className()));
            }
            continue;
        }
        const bool holdsText = qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
            || qobject_cast<const quillorna::StatusBadge*>(widget) || qobject_cast<const QComboBox*>(widget);
        if (!holdsText) {
            continue;
        }
        const QString text = textOf(widget);
        // The size hint of a combo box can follow its other entries, so being narrower does not
        // mean that the current text is cut. Clipping by ancestors is still checked.
        if (!qobject_cast<const QComboBox*>(widget)) {
            if (const auto fault = textDoesNotFit(widget)) {
                faults << describe(widget, text) + QLatin1Char(' ') + *fault;
            }
        }
        if (const auto fault = cutByAncestor(widget, &window)) {
            faults << describe(widget, text) + QLatin1Char(' ') + *fault;
        }
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // Under a disabled parent setEnabled(true) has no effect and both pictures would be the
        // same, so such a button is passed over.
        if (button != nullptr && !button->isEnabled() && button->parentWidget()->isEnabled()
            && !looksDisabled(button)) {
            faults << describe(widget, text.isEmpty() ? button->accessibleName() : text)
                    + QStringLiteral(" is disabled but drawn as when enabled");
        }
    }
    return faults;
}

int roomBesideText(const QAbstractButton& button)
{
    const int text = button.fontMetrics().horizontalAdvance(button.text());
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width();
    // A 120 px button with 80 px of text and a 16 px icon leaves (120 - 80 - 16) / 2 = 12 px on
    // each side. The result is negative when the text is wider than the button.
    return (button.width() - text - icon) / 2;
}

}  // namespace testing_support
