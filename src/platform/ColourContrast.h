#pragma once

#include <QColor>

#include <initializer_list>

namespace platform {

// `top` laid over the opaque `base`, as the screen shows it.
QColor over(const QColor& top, const QColor& base);

// The relative luminance of an opaque colour, as the accessibility guidelines define it.
double luminance(const QColor& color);

// From 1 (the same) to 21 (black on white); body text needs at least 4.5, large or bold text
// and the parts of a control 3.
double contrastRatio(const QColor& a, const QColor& b);

// The least contrast `color` has against any of `backgrounds`.
double leastContrast(const QColor& color, std::initializer_list<QColor> backgrounds);

// `color` as close to itself as it can stay while it reads `ratio`:1 against every one of
// `backgrounds`: of the same hue, darker on light backgrounds and lighter on dark ones. A
// colour that already reads so comes back as it is.
QColor readableOn(const QColor& color, std::initializer_list<QColor> backgrounds, double ratio = 4.5);

}  // namespace platform
