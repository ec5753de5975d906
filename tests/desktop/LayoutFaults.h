#pragma once

#include <QStringList>

class QAbstractButton;
class QWidget;

namespace testing_support {

// What a user would find wrong in the window as it is laid out now, one sentence per fault:
// - a label, button, check box or badge narrower than its text (cut or elided), or reaching
//   out of a parent that clips it; a wrapping label shorter than its lines;
// - a horizontal scroll bar;
// - a disabled button drawn exactly as it is drawn enabled.
// Only what is shown counts, on every page of a scroll area (also below its fold).
QStringList layoutFaults(QWidget& window);

// The room, in px, between a button's text and each side of the button, as laid out now.
int roomBesideText(const QAbstractButton& button);

}  // namespace testing_support
