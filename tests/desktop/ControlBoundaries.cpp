/*
 * Grabs a window as one picture and judges its enabled check boxes, radio buttons and sliders by
 * the pixels drawn. The style tells where an indicator, groove or handle lies, and that area is
 * moved into window coordinates to match the picture. The commonest colour in a band round the
 * control is taken as its background, and short lines are sampled across the edges. A line on
 * which no pixel reaches the threshold counts as unseen, and unseen lines become sentences in a
 * list the judges share. A control that `isShown` turns down adds no fault.
 */
#include "ControlBoundaries.h"

#include "ColourFaults.h"
#include "FaultText.h"
#include "KeyboardWalk.h"

#include "support/Contrast.h"

#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testing_support {
namespace {

// A ratio of exactly 3 passes, since the comparisons use "less than".
constexpr double boundaryContrast = 3.0;

// The window's picture, in the window's own coordinates.
struct Picture {
    QImage image;
    // Picture pixels to one window unit: at 2, the point (10, 20) is read from pixel (20, 40).
    qreal scale = 1;

    // To be asked before `at`, which does not check its point. Rounding can carry a point over the
    // edge: in a picture 400 wide at scale 1, x = 399.6 becomes 400, which is outside.
    bool contains(QPointF at) const { return image.rect().contains((at * scale).toPoint()); }
    QColor at(QPointF point) const { return QColor::fromRgb(image.pixel((point * scale).toPoint())); }
};

// The colour most of the band just outside `area` has: what the control is drawn on.
QColor colourRound(const Picture& picture, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect band = area.adjusted(-4, -4, 4, 4);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            // The area itself is left out, so that the control's own fill cannot be taken for its
            // background. For a 14 by 14 box the band has 22 * 22 - 14 * 14 = 288 points.
            if (!area.contains(x, y) && picture.contains(QPointF(x, y))) {
                ++counts[picture.image.pixel((QPointF(x, y) * picture.scale).toPoint())];
            }
        }
    }
    return mostCountedColour(counts);
}

// The most any pixel between `from` and `to` stands out from `behind`.
double mostContrastAlong(const Picture& picture, QPointF from, QPointF to, const QColor& behind)
{
    const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
    // Samples lie at most half a picture pixel apart, so a line one pixel wide is not stepped
    // over. At least one step keeps the division below valid when both ends coincide.
    const int steps = std::max(1, int(std::ceil(length * 2 * picture.scale)));
    // 1 is the ratio of a colour to itself, so a line wholly outside the picture counts as unseen.
    double most = 1;
    for (int step = 0; step <= steps; ++step) {
        const QPointF point = from + (to - from) * (double(step) / steps);
        if (picture.contains(point)) {
            most = std::max(most, contrastRatio(picture.at(point), behind));
        }
    }
    return most;
}

// How many of the lines crossing the edge of the box (or circle) `area` all round find no
// pixel near the edge at 3:1 against `behind`, of `lines`.
int edgeCrossingsUnseen(const Picture& picture, const QRectF& area, bool round, const QColor& behind, int lines)
{
    int unseen = 0;
    const QPointF centre = area.center();
    const double half = std::min(area.width(), area.height()) / 2;
    for (int line = 0; line < lines; ++line) {
        const double angle = 2 * std::numbers::pi * line / lines;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // The distance from the centre to the edge in this direction. With a half side of 7 a box
        // gives 7 straight to the right and about 9.9 towards a corner, a circle 7 all round. The
        // larger of the two parts is at least 0.7, so the divisor is never zero.
        const double edge = round ? half : half / std::max(std::abs(direction.x()), std::abs(direction.y()));
        // From 3 inside the edge to 1 outside: room for where the style puts its border, while a
        // mark in the middle of a larger box stays out of reach.
        if (mostContrastAlong(picture, centre + direction * (edge - 3), centre + direction * (edge + 1), behind)
            < boundaryContrast) {
            ++unseen;
        }
    }
    return unseen;
}

QRect inWindow(const QWidget& widget, const QRect& area, QWidget& window)
{
    return QRect(widget.mapTo(&window, area.topLeft()), area.size());
}

// Whether the window shows all of the widget's `area` and a little round it (not scrolled
// away, not covered, not cut by the window's edge).
bool isShown(QWidget& widget, const QRect& area, QWidget& window)
{
    // As wide as the band `colourRound` reads. The margin is held only against the window's
    // rectangle, since it may reach beyond the widget itself.
    const QRect around = area.adjusted(-4, -4, 4, 4);
    return widget.isVisible() && widget.visibleRegion().contains(area) && isScrolledIntoView(&widget, &window)
        && window.rect().contains(inWindow(widget, around, window));
}

void judgeIndicator(const Picture& picture, QAbstractButton& button, bool round, QWidget& window, QStringList& faults)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect indicator = button.style()->subElementRect(
        round ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button);
    if (!isShown(button, indicator, window)) {
        return;
    }
    const QRect area = inWindow(button, indicator, window);
    const QColor behind = colourRound(picture, area);
    constexpr int lines = 24;
    // One unseen line is enough for a fault; the sentence gives the count, such as 5 of 24.
    if (const int unseen = edgeCrossingsUnseen(picture, QRectF(area), round, behind, lines); unseen > 0) {
        faults << describe(&button, button.text())
                + QStringLiteral(": the edge of its %1 does not stand out 3:1 from %2 at %3 of %4 places")
                      .arg(round ? QStringLiteral("circle") : QStringLiteral("box"), behind.name())
                      .arg(unseen)
                      .arg(lines);
    }
}

void judgeSlider(const Picture& picture, QSlider& slider, QWidget& window, QStringList& faults)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    // Tells the style which end holds the minimum; otherwise the handle would be looked for at the
    // mirrored place. A horizontal slider that is not inverted gives false from left to right and
    // true from right to left.
    option.upsideDown = slider.orientation() == Qt::Horizontal
        ? slider.invertedAppearance() != (slider.layoutDirection() == Qt::RightToLeft)
        : !slider.invertedAppearance();
    option.subControls = QStyle::SC_All;
    if (option.orientation != Qt::Horizontal || !isShown(slider, slider.rect(), window)) {
        return;
    }
    const QRect groove = inWindow(
        slider, slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider), window);
    const QRect handle = inWindow(
        slider, slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider), window);
    // Taken round the whole slider, so that the groove beside the handle is not counted as
    // background.
    const QColor behind = colourRound(picture, inWindow(slider, slider.rect(), window));
    const QString what = describe(&slider, slider.accessibleName());
    const auto tell = [&](const QString& part, int unseen, int places) {
        if (unseen > 0) {
            faults << what
                    + QStringLiteral(": its %1 does not stand out 3:1 from %2 at %3 of %4 places")
                          .arg(part, behind.name())
                          .arg(unseen)
                          .arg(places);
        }
    };

    // Across the groove, away from the handle.
    int grooveUnseen = 0;
    int grooveLines = 0;
    // Nine places, leaving out the groove's ends: with its left at 10 and a width of 200, x runs
    // from 30 to 190 in steps of 20.
    for (int tenth = 1; tenth < 10; ++tenth) {
        const double x = groove.left() + groove.width() * tenth / 10.0;
        // Near the handle its pixels could lend a faint groove their contrast, so such places are
        // not counted in the total either.
        if (x > handle.left() - 2 && x < handle.right() + 2) {
            continue;
        }
        ++grooveLines;
        if (mostContrastAlong(picture, QPointF(x, groove.top()), QPointF(x, groove.bottom()), behind)
            < boundaryContrast) {
            ++grooveUnseen;
        }
    }
    tell(QStringLiteral("groove"), grooveUnseen, grooveLines);
    // Into the handle from above and below, stopping short of the groove's middle.
    const QRectF knob(handle);
    const double middle = QRectF(groove).center().y();
    int handleUnseen = 0;
    constexpr int handleLines = 6;
    // Three columns, each tried from above and from below, make the six places. For a knob 18 wide
    // they lie at its centre and 3 to either side.
    for (const double x :
        {knob.center().x() - knob.width() / 6, knob.center().x(), knob.center().x() + knob.width() / 6}) {
        // Ends 3 before the groove's middle, so that a clear groove cannot stand in for a faint
        // handle.
        if (mostContrastAlong(picture, QPointF(x, knob.top()), QPointF(x, middle - 3), behind) < boundaryContrast) {
            ++handleUnseen;
        }
        if (mostContrastAlong(picture, QPointF(x, knob.bottom()), QPointF(x, middle + 3), behind) < boundaryContrast) {
            ++handleUnseen;
        }
    }
    tell(QStringLiteral("handle"), handleUnseen, handleLines);
}

}  // namespace

QStringList controlBoundaryFaults(QWidget& window)
{
    QStringList faults;
    // Grabbed once, so every control is measured in the same state of the window.
    const QImage image = window.grab().toImage();
    const Picture picture {image, image.devicePixelRatio()};
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        if (box->isEnabled()) {
            judgeIndicator(picture, *box, false, window, faults);
        }
    }
    for (QRadioButton* radio : window.findChildren<QRadioButton*>()) {
        if (radio->isEnabled()) {
            judgeIndicator(picture, *radio, true, window, faults);
        }
    }
    for (QSlider* slider : window.findChildren<QSlider*>()) {
        if (slider->isEnabled()) {
            judgeSlider(picture, *slider, window, faults);
        }
    }
    return faults;
}

}  // namespace testing_support
