#include "FocusVisibility.h"

#include "ColourFaults.h"
#include "support/Contrast.h"

#include <QAbstractButton>
#include <QImage>

namespace testing_support {
namespace {

// How many pixels change by 3:1 or more when the focus comes.
int pixelsThatStandOut(const QImage& focused, const QImage& unfocused)
{
    int count = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QRgb now = focused.pixel(x, y);
            const QRgb before = unfocused.pixel(x, y);
            if (now != before && contrastRatio(QColor::fromRgb(now), QColor::fromRgb(before)) >= 3.0) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace

QString focusVisibilityFault(const QWidget& widget, const QImage& focused, const QImage& unfocused)
{
    if (focused == unfocused) {
        return QStringLiteral(" shows no sign of the focus");
    }
    const bool filled = qobject_cast<const QAbstractButton*>(&widget) != nullptr && focused.size() == unfocused.size()
        && testing_support::mostCommonColourIn(unfocused, unfocused.rect()).hsvSaturation() >= 40;
    if (!filled) {
        return {};
    }
    // In device pixels, as the pictures are.
    const int edge = 2 * (unfocused.width() + unfocused.height());
    const int standingOut = pixelsThatStandOut(focused, unfocused);
    if (standingOut < edge) {
        return QStringLiteral(" shows the focus on its filled face by %1 pixels at 3:1, fewer than its edge's %2")
            .arg(standingOut)
            .arg(edge);
    }
    return {};
}

}  // namespace testing_support
