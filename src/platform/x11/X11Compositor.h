#pragma once

namespace platform::x11 {

class X11Connection;

// Whether a compositing manager runs on the display's default screen, so that translucent
// windows blend with what lies behind them.
bool compositingManagerRuns(X11Connection& connection);

}  // namespace platform::x11
