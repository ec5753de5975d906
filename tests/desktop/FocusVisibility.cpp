#include "FocusVisibility.h"

#include "support/Contrast.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>

namespace testing_support {
namespace {

// The colour most of the picture has: a filled button's face.
QColor mostOfPicture(const QImage& picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ++counts[picture.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return QColor::fromRgb(most);
}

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
        && mostOfPicture(unfocused).hsvSaturation() >= 40;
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
