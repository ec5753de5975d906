/*
 * Moves the real keyboard focus through a window with Tab and judges each stop where it stands: in
 * sight, visibly focused, named, and not above the stop before it. keyboardWalkFaults drives the
 * walk and calls focusFault, which takes the focus away for a moment to compare two pictures. Both
 * need an active window, since the focus widget is read from the application. Faults are collected
 * as sentences, so one bad stop does not hide the next.
 */
#include "KeyboardWalk.h"

#include "FaultText.h"
#include "FocusVisibility.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace testing_support {
namespace {

// Bounds a walk whose focus circles among later stops and never comes back to the first.
constexpr int mostStops = 250;

QString nameOf(QWidget* widget)
{
    // simplified() trims the name, so one made of blanks counts as empty.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name).simplified() : QString();
}

// The page a stop is on: the content of the nearest scroll area around it, else the window.
QWidget* pageOf(QWidget* widget, QWidget* window)
{
    for (QWidget* ancestor = widget->parentWidget(); ancestor != nullptr && ancestor != window;
         ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            // The content moves as a whole when scrolled, so positions measured on it stay
            // comparable even if Tab scrolled the area between two stops.
            return area->widget();
        }
    }
    return window;
}

// Whether the stop lies whole within what every scroll area around it shows (as much of it
// as the area has room for, for a stop taller than the area).
bool isShown(QWidget* widget, QWidget* window)
{
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) {
        return false;
    }
    for (QWidget* ancestor = widget->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            const QRect shown = area->viewport()->rect();
            const QRect inViewport(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
            const QRect seen = shown.intersected(inViewport);
            // A 30 px stop with 20 px showing in a 200 px viewport fails, as 20 < 30. A 300 px
            // stop passes once it fills the viewport, as min(300, 200) is 200.
            if (seen.height() < std::min(inViewport.height(), shown.height())) {
                return false;
            }
        }
        if (ancestor == window) {
            break;
        }
    }
    return true;
}

// The stop as its window draws it, over what the window lays behind it.
QImage pictureOf(QWidget* widget)
{
    // Lets pending focus changes, scrolling and layout take effect before the picture is taken.
    QCoreApplication::processEvents();
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

}  // namespace

QString focusFault(QWidget* widget)
{
    const QImage focused = pictureOf(widget);
    widget->clearFocus();
    const QImage unfocused = pictureOf(widget);
    // Given back with the Tab reason, so that a widget that treats keyboard focus differently from
    // a click is left as the walk found it.
    widget->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return focusVisibilityFault(*widget, focused, unfocused);
}

QStringList keyboardWalkFaults(QWidget& window, QWidget& first, QStringList* walked)
{
    QStringList faults;
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        return {QStringLiteral("the window did not get the keyboard")};
    }
    // As after a press of Tab: the window draws where the keyboard focus is.
    window.setAttribute(Qt::WA_KeyboardFocusChange);
    first.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // Read back instead of taking `first`, because a focus proxy can pass the focus on to another
    // widget. The walk ends when it returns to this one.
    QWidget* start = QApplication::focusWidget();
    if (start == nullptr) {
        return {QStringLiteral("nothing takes the focus")};
    }
    QWidget* previous = nullptr;
    QWidget* current = start;
    for (int stop = 0; stop < mostStops; ++stop) {
        if (walked != nullptr) {
            walked->append(describe(current, nameOf(current)));
        }
        // A stop out of sight gets this fault alone; its focus is not judged on pictures.
        if (!isShown(current, &window)) {
            faults << describe(current, nameOf(current)) + QStringLiteral(" has the focus out of sight");
        } else if (const QString fault = focusFault(current); !fault.isEmpty()) {
            faults << describe(current, nameOf(current)) + fault;
        }
        if (nameOf(current).isEmpty()) {
            faults << QStringLiteral("a %1 without an accessible name")
                          .arg(QString::fromLatin1(current->metaObject()->className()));
        }
        if (previous != nullptr && pageOf(previous, &window) == pageOf(current, &window)) {
            QWidget* page = pageOf(current, &window);
            const QRect before(previous->mapTo(page, QPoint(0, 0)), previous->size());
            const QRect now(current->mapTo(page, QPoint(0, 0)), current->size());
            // Only a stop wholly above the previous one counts. After a stop at y 100 to 129, one
            // at 80 to 99 is a fault, while one at 90 to 119 overlaps it and passes, as neighbours
            // of unequal height in a row do.
            if (now.bottom() < before.top()) {
                faults << describe(current, nameOf(current)) + QStringLiteral(" comes after ")
                        + describe(previous, nameOf(previous)) + QStringLiteral(" but stands above it");
            }
        }
        QTest::keyClick(current, Qt::Key_Tab);
        QCoreApplication::processEvents();
        previous = current;
        current = QApplication::focusWidget();
        if (current == nullptr) {
            faults << QStringLiteral("Tab after %1 leaves the window").arg(describe(previous, nameOf(previous)));
            break;
        }
        // Stopping here also keeps the jump from the last stop back up to the first out of the
        // order check.
        if (current == start) {
            break;
        }
    }
    return faults;
}

bool isScrolledIntoView(QWidget* widget, QWidget* window)
{
    return isShown(widget, window);
}

}  // namespace testing_support
