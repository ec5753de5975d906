#pragma once

#include <QStringList>

class QWidget;

namespace testing_support {

// What a user would find hard to read in the window as it is drawn now, one sentence per
// fault: a grey text under 4.5:1 against what is drawn behind it (3:1 when large), a grey
// symbol under 3:1. Texts and symbols in a colour of their own (status colours, the accent)
// keep that colour in both schemes and are not judged here; a grey one is the scheme's and
// shows a colour left over from the other scheme. A disabled text is not judged.
QStringList colourFaults(QWidget& window);

// A picker narrower than its chosen text, an empty field narrower than its placeholder.
QStringList fieldFitFaults(QWidget& window);

}  // namespace testing_support
