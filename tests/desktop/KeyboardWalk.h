#pragma once

#include <QStringList>

class QWidget;

namespace testing_support {

// Walks the window with Tab from `first` until the focus comes back to where it began, and
// says what a keyboard user would find wrong, one sentence per fault:
// - a Tab stop that shows nothing when it has the focus (drawn the same with and without it),
//   a filled button whose focus does not stand out 3:1 (focusVisibilityFault), or a stop that
//   is not scrolled whole into what its page shows;
// - a Tab stop without an accessible name;
// - a Tab stop above the one before it on the same page (Tab against the reading order).
// `walked` receives the names of the stops in order.
QStringList keyboardWalkFaults(QWidget& window, QWidget& first, QStringList* walked = nullptr);

// How `widget`, which has the focus now, shows it: judged on its pictures as its window draws
// it with the focus and without it (focusVisibilityFault); empty when it shows it. The focus
// is given back afterwards.
QString focusFault(QWidget* widget);

// Whether `widget` lies whole within what every scroll area around it in `window` shows.
bool isScrolledIntoView(QWidget* widget, QWidget* window);

}  // namespace testing_support
