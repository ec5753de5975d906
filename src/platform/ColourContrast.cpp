/*
 * Computes how well colours read against each other and adjusts one until it reads well enough.
 * Channels are turned into luminance, two luminances into a ratio, and the worst ratio over
 * several backgrounds decides whether a colour passes. The adjustment repeats that test on ever
 * stronger mixes with black or white.
 */
#include "platform/ColourContrast.h"

#include <algorithm>
#include <cmath>

namespace platform {

QColor over(const QColor& top, const QColor& base)
{
    // Only the alpha of top counts and the result is opaque: black at alpha 0.5 over white gives
    // 0.5 in each channel.
    const double alpha = top.alphaF();
    const auto channel = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(channel(top.redF(), base.redF())), float(channel(top.greenF(), base.greenF())),
        float(channel(top.blueF(), base.blueF())));
}

double luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

double leastContrast(const QColor& color, std::initializer_list<QColor> backgrounds)
{
    // No pair exceeds 21, which is (1 + 0.05) / (0 + 0.05), so the first background can only keep
    // or lower it. An empty list returns 21.
    double least = 21;
    for (const QColor& background : backgrounds) {
        least = std::min(least, contrastRatio(color, background));
    }
    return least;
}

QColor readableOn(const QColor& color, std::initializer_list<QColor> backgrounds, double ratio)
{
    if (backgrounds.size() == 0 || leastContrast(color, backgrounds) >= ratio) {
        return color;
    }
    double brightest = 0;
    for (const QColor& background : backgrounds) {
        brightest = std::max(brightest, luminance(background));
    }
    // Mixed in small steps with black when the backgrounds are light, with white when they are
    // dark: the hue stays, and the colour changes no more than it must.
    const bool darken = brightest > 0.18;
    // Near 0.18 both ends do about equally well: white gives 1.05 / 0.23, about 4.57, and black
    // 0.23 / 0.05, which is 4.6.
    const QColor end = darken ? QColor(Qt::black) : QColor(Qt::white);
    QColor step = color;
    for (int percent = 2; percent <= 100; percent += 2) {
        const double share = percent / 100.0;
        // Each step mixes from the original colour, so shares do not compound: a channel of 0.5
        // going to black is 0.45 at 10 percent. Alpha is kept.
        step = QColor::fromRgbF(float(color.redF() + (end.redF() - color.redF()) * share),
            float(color.greenF() + (end.greenF() - color.greenF()) * share),
            float(color.blueF() + (end.blueF() - color.blueF()) * share), color.alphaF());
        if (leastContrast(step, backgrounds) >= ratio) {
            return step;
        }
    }
    // Reached when even the full mix misses the ratio; the result is then plain black or white
    // with the colour's own alpha.
    return step;
}

}  // namespace platform
