#pragma once

#include <QColor>
#include <QHash>
#include <QStringList>

class QImage;
class QRect;
class QWidget;

namespace testing_support {

// What a user would find hard to read in the window as it is drawn now, one sentence per
// fault: a text under 4.5:1 against what is drawn behind it (3:1 when large), whether grey or
// in a colour of its own (an error's red, a warning's orange, a status badge, a button's
// text); a grey symbol under 3:1 (a grey one is the scheme's, and shows a colour left over from
// the other scheme; a symbol in a colour of its own only adorns a text). A disabled text is not
// judged.
QStringList colourFaults(QWidget& window);

// A picker narrower than its chosen text, an empty field narrower than its placeholder.
QStringList fieldFitFaults(QWidget& window);

// The colour most of `area` of the picture has: what a text or a symbol there is drawn on.
QColor mostCommonColourIn(const QImage& picture, const QRect& area);
// The colour counted most often.
QColor mostCountedColour(const QHash<QRgb, int>& counts);

}  // namespace testing_support
