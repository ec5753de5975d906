#pragma once

#include <QString>

class QImage;
class QWidget;

namespace testing_support {

// What is wrong with the way `widget` shows the keyboard's focus, given its picture with the
// focus and without; empty when nothing is. A control drawn the same both ways shows no sign
// of it. Every other needs an indicator that stands out 3:1 from what it is drawn on (the
// pixels it covers, as they were before): as many pixels of it as a line round the place it
// marks, so a faint frame or a border that only turns another colour is not enough. On a
// button filled with a colour of its own (the accent) that line is the button's whole edge,
// which a thin dark line round the text is not.
QString focusVisibilityFault(const QWidget& widget, const QImage& focused, const QImage& unfocused);

}  // namespace testing_support
