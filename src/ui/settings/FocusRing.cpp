/*
 * Picks colours for focus rings and control edges by measured contrast, and draws the rings. The
 * ring colour functions collect the backgrounds a ring may touch, blend translucent ones over the
 * window's colour first, and let firstStandingOut() choose among palette colours listed in order
 * of preference. drawFocusRing() joins that choice to the drawing, while filledButtonFocusRule()
 * leaves the ring to a style sheet and measures nothing.
 */
#include "ui/settings/FocusRing.h"

#include "platform/ColourContrast.h"
#include "settings/Palette.h"

#include <QPainter>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace quillorna {
namespace {

constexpr double indicatorContrast = 3.0;
// Above the 3:1 an edge needs, so that its blended pixels along a curve still reach it.
constexpr double edgeContrast = 4.0;

// The worst background decides: a colour with 5:1 on one and 2:1 on another scores 2. An empty
// list scores 21, so any candidate would pass.
double leastContrastWith(const QColor& colour, const std::vector<QColor>& backgrounds)
{
    double least = 21;
    for (const QColor& background : backgrounds) {
        least = std::min(least, platform::contrastRatio(colour, background));
    }
    return least;
}

// The first candidate that stands out 3:1 from every background, else the one that comes
// closest.
QColor firstStandingOut(std::initializer_list<QColor> candidates, const std::vector<QColor>& backgrounds)
{
    QColor best;
    double bestContrast = 0;
    for (const QColor& candidate : candidates) {
        const double contrast = leastContrastWith(candidate, backgrounds);
        // Order beats contrast here: a first candidate at 3.2 is taken even if the second would
        // reach 12. Only when all stay below 3 does the highest win, and a tie keeps the earlier
        // one.
        if (contrast >= indicatorContrast) {
            return candidate;
        }
        if (contrast > bestContrast) {
            best = candidate;
            bestContrast = contrast;
        }
    }
    return best;
}

}  // namespace

std::vector<QColor> surfacesOver(const QColor& window)
{
    // controlEdgeColour() reads these four entries by index, so a surface added here must be added
    // there too.
    const QColor primary = platform::over(Palette::surfacePrimary(), window);
    return {window, primary, platform::over(Palette::surfaceSecondary(), window),
        platform::over(Palette::surfaceSecondary(), primary)};
}

QColor focusRingColour(const QPalette& palette, const QColor& fill)
{
    const QColor window = palette.color(QPalette::Window);
    std::vector<QColor> backgrounds = surfacesOver(window);
    // An invalid colour, the default argument, means there is no face to measure against.
    if (fill.isValid()) {
        backgrounds.push_back(platform::over(fill, window));
    }
    return firstStandingOut({palette.color(QPalette::Highlight), palette.color(QPalette::WindowText)}, backgrounds);
}

QColor focusRingColourOverControl(const QPalette& palette, const QColor& face)
{
    const QColor window = palette.color(QPalette::Window);
    std::vector<QColor> backgrounds = surfacesOver(window);
    // The face may be translucent, so it is blended before it is measured. lighter(124) multiplies
    // the brightness by 1.24 and darker(140) divides it by 1.4: a value of 100 becomes 124, one of
    // 140 becomes 100.
    const QColor opaqueFace = platform::over(face, window);
    // A face is often drawn as a gradient up to a shade lighter.
    backgrounds.insert(
        backgrounds.end(), {opaqueFace, opaqueFace.lighter(124), palette.color(QPalette::Mid), window.darker(140)});
    return firstStandingOut({palette.color(QPalette::Highlight), palette.color(QPalette::WindowText)}, backgrounds);
}

QColor focusRingColourOn(const QPalette& palette, const QColor& background)
{
    const QColor opaque = platform::over(background, palette.color(QPalette::Window));
    return firstStandingOut({palette.color(QPalette::Highlight), palette.color(QPalette::WindowText),
                                palette.color(QPalette::HighlightedText)},
        {opaque});
}

QColor controlEdgeColour(const QPalette& palette)
{
    const std::vector<QColor> surfaces = surfacesOver(palette.color(QPalette::Window));
    return platform::readableOn(
        palette.color(QPalette::Mid), {surfaces[0], surfaces[1], surfaces[2], surfaces[3]}, edgeContrast);
}

void drawRing(QPainter& painter, const QRectF& bounds, qreal radius, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // A 2 px pen is centred on its path, so the path runs 1 px inside: for bounds of 100 by 30 it
    // measures 98 by 28, and the stroke stays within the bounds.
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void drawFocusRing(QPainter& painter, const QWidget& widget, qreal radius, const QColor& fill)
{
    drawRing(painter, QRectF(widget.rect()), radius, focusRingColour(widget.palette(), fill));
}

QString filledButtonFocusRule(const QString& selector, const QString& padding)
{
    return QStringLiteral("%1:focus { border: 2px solid palette(window-text); padding: %2; }").arg(selector, padding);
}

}  // namespace quillorna
