#include "FocusVisibility.h"

#include "ColourFaults.h"
#include "support/Contrast.h"

#include <QAbstractButton>
#include <QImage>

namespace testing_support {
namespace {

// What the focus changes in the picture: how many pixels change by 3:1 or more against what
// was there before (the colour the indicator stands on), and the box round every changed one.
struct FocusChange {
    int standingOut = 0;
    QRect changed;
};

FocusChange focusChange(const QImage& focused, const QImage& unfocused)
{
    FocusChange change;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QRgb now = focused.pixel(x, y);
            const QRgb before = unfocused.pixel(x, y);
            if (now == before) {
                continue;
            }
            change.changed |= QRect(x, y, 1, 1);
            if (contrastRatio(QColor::fromRgb(now), QColor::fromRgb(before)) >= 3.0) {
                ++change.standingOut;
            }
        }
    }
    return change;
}

}  // namespace

QString focusVisibilityFault(const QWidget& widget, const QImage& focused, const QImage& unfocused)
{
    if (focused == unfocused) {
        return QStringLiteral(" shows no sign of the focus");
    }
    if (focused.size() != unfocused.size()) {
        return {};
    }
    const FocusChange change = focusChange(focused, unfocused);
    const bool filled = qobject_cast<const QAbstractButton*>(&widget) != nullptr
        && testing_support::mostCommonColourIn(unfocused, unfocused.rect()).hsvSaturation() >= 40;
    if (filled) {
        // In device pixels, as the pictures are.
        const int edge = 2 * (unfocused.width() + unfocused.height());
        if (change.standingOut < edge) {
            return QStringLiteral(" shows the focus on its filled face by %1 pixels at 3:1, fewer than its edge's %2")
                .arg(change.standingOut)
                .arg(edge);
        }
        return {};
    }
    // As many pixels at 3:1 against what they cover as a line round what the focus marks.
    const int line = 2 * (change.changed.width() + change.changed.height());
    if (change.standingOut < line) {
        return QStringLiteral(" shows the focus by %1 pixels at 3:1 against what they cover, fewer than the %2 of a "
                              "line round it")
            .arg(change.standingOut)
            .arg(line);
    }
    return {};
}

}  // namespace testing_support
