#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

namespace testing_support {

// The colour a tinted symbol is drawn in: that of its most opaque pixel; nothing for a symbol
// drawn with no pixel more than half opaque.
inline QColor symbolColour(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QColor mostOpaque;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (!mostOpaque.isValid() || pixel.alpha() > mostOpaque.alpha()) {
                mostOpaque = pixel;
            }
        }
    }
    if (!mostOpaque.isValid() || mostOpaque.alpha() < 128) {
        return {};
    }
    mostOpaque.setAlpha(255);
    return mostOpaque;
}

}  // namespace testing_support
