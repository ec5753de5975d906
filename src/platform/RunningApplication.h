#pragma once

#include <QString>

#include <optional>

namespace platform {

// What an application's window is for. Panels and the desktop belong to the session,
// not to an application a user works in.
enum class WindowType { normal, dock, desktop };

// An application with a window on the desktop, as the workspace reports it.
struct RunningApplication {
    // The process behind the window (0 when unknown).
    qint64 processIdentifier = 0;
    // Identifies the application across launches (the class of its window).
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    // The desktop's handle of the application's window (0 when none).
    quint64 windowHandle = 0;
    WindowType windowType = WindowType::normal;

    bool operator==(const RunningApplication&) const = default;
};

}  // namespace platform
