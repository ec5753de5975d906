#pragma once

#include <QString>

#include <optional>

namespace platform::x11 {

// Why this program cannot start on this desktop, as one line for the terminal, or nothing
// when an X server answers (or another Qt platform was chosen on purpose, as the tests
// choose "offscreen"). Asked before the application object exists: without an X server
// Qt's own start aborts the process with a core dump. `requestedDisplay` is the display the
// command line names (Qt's -display), which Qt opens instead of $DISPLAY; empty for $DISPLAY.
std::optional<QString> missingX11Session(const QString& requestedDisplay = {});

// Sets up how Qt talks to the X server; called before the application object exists.
// The dictation card animates its icon thirty times a second. With images in memory
// shared with the X server, each frame first waits for a round trip to the server (two
// more wake-ups of the program a frame); sent over the connection, the icon's few
// kilobytes cost no wait. The program's windows are small, so nothing needs the
// shared memory. A QT_XCB_NO_MITSHM already set is left as it is.
void prepareDisplayConnection();

}  // namespace platform::x11
