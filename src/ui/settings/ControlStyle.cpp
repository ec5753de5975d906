#include "ui/settings/ControlStyle.h"

#include "platform/ColourContrast.h"
#include "ui/settings/FocusRing.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

#include <algorithm>

namespace quillorna {
namespace {

constexpr qreal controlRingRadius = 4;
constexpr qreal trackThickness = 4;
// A round edge is blended into its neighbours along the curve; half a pixel more keeps a
// pixel of its full colour wherever it is crossed.
constexpr qreal roundEdgeWidth = 1.5;

bool showsKeyboardFocus(const QStyleOption& option)
{
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

bool isEnabled(const QStyleOption& option)
{
    return (option.state & QStyle::State_Enabled) != 0;
}

// A disabled control keeps its shape, faded halfway into the window.
QColor asShown(const QColor& colour, const QStyleOption& option)
{
    if (isEnabled(option)) {
        return colour;
    }
    QColor faded = colour;
    faded.setAlphaF(0.5f);
    return platform::over(faded, option.palette.color(QPalette::Window));
}

QColor indicatorFill(const QStyleOption& option)
{
    const QColor base = option.palette.color(QPalette::Base);
    if (option.state & QStyle::State_Sunken) {
        QColor pressed = option.palette.color(QPalette::Text);
        pressed.setAlphaF(0.15f);
        return platform::over(pressed, base);
    }
    return base;
}

void drawCheckIndicator(const QStyleOption& option, QPainter& painter)
{
    painter.save();
    // Square and on whole pixels: a blended corner would fade the edge where it turns.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(asShown(controlEdgeColour(option.palette), option), 0));
    painter.setBrush(indicatorFill(option));
    painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    const QRectF box(option.rect);
    const QColor mark = asShown(option.palette.color(QPalette::Text), option);
    const qreal size = box.width();
    painter.setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_On) {
        QPainterPath tick;
        tick.moveTo(box.left() + size * 0.22, box.top() + size * 0.52);
        tick.lineTo(box.left() + size * 0.42, box.top() + size * 0.72);
        tick.lineTo(box.left() + size * 0.78, box.top() + size * 0.30);
        painter.setPen(QPen(mark, std::max<qreal>(1.5, size / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else if (option.state & QStyle::State_NoChange) {
        painter.setPen(QPen(mark, std::max<qreal>(1.5, size / 8), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(
            QPointF(box.left() + size * 0.25, box.center().y()), QPointF(box.right() - size * 0.25, box.center().y()));
    }
    painter.restore();
}

void drawRadioIndicator(const QStyleOption& option, QPainter& painter)
{
    const QRectF bounds(option.rect);
    const qreal radius = std::min(bounds.width(), bounds.height()) / 2 - roundEdgeWidth / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(asShown(controlEdgeColour(option.palette), option), roundEdgeWidth));
    painter.setBrush(indicatorFill(option));
    painter.drawEllipse(bounds.center(), radius, radius);
    if (option.state & QStyle::State_On) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(asShown(option.palette.color(QPalette::Text), option));
        painter.drawEllipse(bounds.center(), radius * 0.45, radius * 0.45);
    }
    painter.restore();
}

// Check boxes and radio buttons ring their text, just outside it; a check box without one
// rings the inside of its box. Lists ring the current row on its own colour, and tool buttons
// their symbol.
void drawFocusFrame(const QStyleOption& option, QPainter& painter, const QWidget* widget)
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(&option);
    QRectF bounds(option.rect);
    QColor colour;
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const bool indicator = qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
    if (indicator && button->text().isEmpty()) {
        colour = focusRingColourOn(option.palette, option.palette.color(QPalette::Base));
    } else if (frame != nullptr && frame->backgroundColor.isValid()) {
        colour = focusRingColourOn(option.palette, frame->backgroundColor);
    } else {
        colour = focusRingColour(option.palette, option.palette.color(QPalette::Base));
        if (indicator) {
            bounds.adjust(-1, -1, 1, 1);
        }
    }
    drawRing(painter, bounds, indicator ? 2 : controlRingRadius, colour);
}

// The groove as a thin track in the outline's colour, filled up to the handle in the
// highlight made to stand out 3:1; the handle a disc of that colour.
void drawSlider(const QStyle& style, const QStyleOptionSlider& slider, QPainter& painter, const QWidget* widget)
{
    const QRect groove = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove, widget);
    const QRect handle = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle, widget);
    const bool horizontal = slider.orientation == Qt::Horizontal;
    const QPointF centre = QRectF(handle).center();
    const QColor window = slider.palette.color(QPalette::Window);
    const std::vector<QColor> surfaces = surfacesOver(window);
    const QColor edge = asShown(controlEdgeColour(slider.palette), slider);
    const QColor value = asShown(platform::readableOn(slider.palette.color(QPalette::Highlight),
                                     {surfaces[0], surfaces[1], surfaces[2], surfaces[3]}, 3.0),
        slider);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (slider.subControls & QStyle::SC_SliderGroove) {
        const QRectF track = horizontal
            ? QRectF(groove.left(), QRectF(groove).center().y() - trackThickness / 2, groove.width(), trackThickness)
            : QRectF(QRectF(groove).center().x() - trackThickness / 2, groove.top(), trackThickness, groove.height());
        painter.setBrush(edge);
        painter.drawRoundedRect(track, trackThickness / 2, trackThickness / 2);
        // The minimum lies at the far end of an upside-down slider.
        QRectF filled = track;
        if (horizontal) {
            slider.upsideDown ? filled.setLeft(centre.x()) : filled.setRight(centre.x());
        } else {
            slider.upsideDown ? filled.setTop(centre.y()) : filled.setBottom(centre.y());
        }
        painter.setBrush(value);
        painter.drawRoundedRect(filled, trackThickness / 2, trackThickness / 2);
    }
    if (slider.subControls & QStyle::SC_SliderHandle) {
        const qreal radius = std::min(handle.width(), handle.height()) / 2.0 - 1;
        painter.setBrush(value);
        painter.drawEllipse(centre, radius, radius);
    }
    // The keyboard's ring goes round the whole slider, as round a field: a handle has no room
    // for one of its own.
    if (showsKeyboardFocus(slider)) {
        drawRing(painter, QRectF(slider.rect), controlRingRadius, focusRingColour(slider.palette));
    }
    painter.restore();
}

// A ring over the outer edge of a control whose face the desktop's style draws: it stands on
// what is round the control and on the control's own face.
void ringControl(const QStyleOption& option, QPainter& painter, QPalette::ColorRole face)
{
    if (showsKeyboardFocus(option)) {
        drawRing(painter, QRectF(option.rect), controlRingRadius,
            focusRingColourOverControl(option.palette, option.palette.color(face)));
    }
}

}  // namespace

ControlStyle::ControlStyle() = default;

void ControlStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox:
        drawCheckIndicator(*option, *painter);
        return;
    case PE_IndicatorRadioButton:
        drawRadioIndicator(*option, *painter);
        return;
    case PE_FrameFocusRect:
        // A push button rings its whole face instead (drawControl), and a ring is for the
        // keyboard's user, as the desktop's styles have it.
        if (qobject_cast<const QPushButton*>(widget) == nullptr && showsKeyboardFocus(*option)) {
            drawFocusFrame(*option, *painter, widget);
        }
        return;
    case PE_PanelLineEdit:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // A field inside a picker or a spin box is ringed with it.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0) {
            ringControl(*option, *painter, QPalette::Base);
        }
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
}

void ControlStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButtonBevel) {
        ringControl(*option, *painter, QPalette::Button);
    }
}

void ControlStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    switch (control) {
    case CC_Slider:
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawSlider(*this, *slider, *painter, widget);
            return;
        }
        break;
    case CC_ComboBox:
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        ringControl(*option, *painter, QPalette::Button);
        return;
    case CC_SpinBox:
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        ringControl(*option, *painter, QPalette::Base);
        return;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void useControlStyle()
{
    if (qobject_cast<ControlStyle*>(QApplication::style()) == nullptr) {
        // The application owns its style from here on.
        QApplication::setStyle(new ControlStyle);
    }
}

}  // namespace quillorna
