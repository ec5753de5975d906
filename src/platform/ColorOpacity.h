#pragma once

#include <QColor>

namespace platform {

// `color` made `opacity` times as opaque as it is: a half-transparent colour at 0.5 ends a
// quarter opaque, so translucent palette colours keep their own transparency.
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

}  // namespace platform
