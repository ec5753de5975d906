#pragma once

#include <QString>

class QImage;
class QWidget;

namespace testing_support {

// What is wrong with the way `widget` shows the keyboard's focus, given its picture with the
// focus and without; empty when nothing is. A control drawn the same both ways shows no sign
// of it. A button filled with a colour of its own (the accent) needs more than a change: a
// ring that stands out 3:1 from what was there before, as long as the button's edge, which
// a thin dark line round the text is not.
QString focusVisibilityFault(const QWidget& widget, const QImage& focused, const QImage& unfocused);

}  // namespace testing_support
