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

// Whether two application identifiers (window classes) name the same application. Case
// does not count: a program's window class and its desktop file often disagree on it
// ("Display-im6.q16" and "display-im6.q16").
inline bool isSameApplication(const QString& identifier, const QString& other)
{
    return identifier.compare(other, Qt::CaseInsensitive) == 0;
}

}  // namespace platform
