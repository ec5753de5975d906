#pragma once

#include <QStringList>

class QWidget;

namespace testing_support {

// The controls of `window`, as it is drawn now, whose edge a user cannot make out, one sentence
// each: a check box or a radio button whose box does not stand out 3:1 from the colour drawn
// round it, a slider whose groove or handle does not. Measured in the window's pixels, all
// round the box and across the groove and the handle; a disabled control is not judged.
QStringList controlBoundaryFaults(QWidget& window);

}  // namespace testing_support
