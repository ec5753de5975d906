#pragma once

#include <chrono>

class QWidget;

namespace quillorna {

// The parts of a settings page below its first screen are built once the page is shown, a
// part at a time with this pause before each: the event loop gets its turns in between (the
// first paint, the user's input) and is idle rather than only passing by.
inline constexpr std::chrono::milliseconds belowFirstScreenPause {4};

// The column those parts are built into: hidden (so not laid out) until they are all there,
// with the page's spacing between them.
QWidget* belowFirstScreenColumn(QWidget* parent);

}  // namespace quillorna
