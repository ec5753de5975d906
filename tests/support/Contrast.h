#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace testing_support {

// `top` laid over the opaque `base`, as the screen shows it.
inline QColor over(const QColor& top, const QColor& base)
{
    const double alpha = top.alphaF();
    const auto channel = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(channel(top.redF(), base.redF())), float(channel(top.greenF(), base.greenF())),
        float(channel(top.blueF(), base.blueF())));
}

// The relative luminance of an opaque colour, as the accessibility guidelines define it.
inline double luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// From 1 (the same) to 21 (black on white); body text needs at least 4.5.
inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

}  // namespace testing_support
