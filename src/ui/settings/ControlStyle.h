#pragma once

#include <QProxyStyle>

namespace quillorna {

// The desktop's own style, with what tells a control apart drawn so that it shows on every
// colour scheme: the outlines of check boxes, radio buttons and sliders stand out 3:1 from the
// window and the surfaces on it, and the keyboard's place is a 2 px ring at 3:1 on every
// control the style draws. Desktop styles derive these from the window's colour by a fixed
// step, which leaves them faint on a dark window and on the program's tinted surfaces.
class ControlStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    // Over the style the desktop asks for (or the one given on the command line).
    ControlStyle();

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override;
};

// Makes ControlStyle the application's style, once; later calls change nothing.
void useControlStyle();

}  // namespace quillorna
