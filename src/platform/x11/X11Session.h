#pragma once

#include <QString>

#include <optional>

namespace platform::x11 {

// Why this program cannot start on this desktop, as one line for the terminal, or nothing
// when an X server answers (or another Qt platform was chosen on purpose, as the tests
// choose "offscreen"). Asked before the application object exists: without an X server
// Qt's own start aborts the process with a core dump.
std::optional<QString> missingX11Session();

}  // namespace platform::x11
