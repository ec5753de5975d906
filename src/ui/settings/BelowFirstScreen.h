#pragma once

#include <chrono>
#include <functional>

class QObject;
class QWidget;

namespace quillorna {

// The parts of a settings page below its first screen are built once the page is shown, a
// part at a time with this pause before each: the event loop gets its turns in between (the
// first paint, the user's input) and is idle rather than only passing by.
inline constexpr std::chrono::milliseconds belowFirstScreenPause {4};

// Runs `part` after the parts asked for before it, one part per turn of the event loop with
// the pause before each, whichever page asked: two pages that build at once take turns
// rather than sharing one. A part whose `context` is gone is left out.
void buildBelowFirstScreen(QObject* context, std::function<void()> part);

// The column those parts are built into: hidden (so not laid out) until they are all there,
// with the page's spacing between them.
QWidget* belowFirstScreenColumn(QWidget* parent);

}  // namespace quillorna
