#pragma once

#include <QtGlobal>

#include <optional>

namespace platform::x11 {

class X11Connection;

// The server's current keyboard mapping, asked afresh each time so that a layout switch
// is followed without watching for mapping changes.
class KeyboardMapping
{
public:
    explicit KeyboardMapping(X11Connection& connection);

    // The key that produces the keysym, preferring the keysym's plain (unshifted) position.
    std::optional<quint8> keycodeFor(quint32 keysym) const;
    // The keysym the key gives without any modifier (its first column), or nothing for a
    // key the layout leaves empty.
    std::optional<quint32> unshiftedKeysym(quint8 keycode) const;

private:
    X11Connection& m_connection;
};

}  // namespace platform::x11
