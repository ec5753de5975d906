#pragma once

#include <functional>

class QWidget;

namespace quillorna {

// Runs `restyle` each time the application turns to another colour scheme (the appearance
// setting switched while the window is open), on the turn of the event loop after the switch,
// when every widget has its new palette. For colours a widget takes from its palette once and
// keeps: a tinted symbol, a style sheet, a colour set on a label. What `restyle` sets on its
// widget does not run it again. It is dropped with the widget.
void followPalette(QWidget* widget, std::function<void()> restyle);

}  // namespace quillorna
