#pragma once

#include "platform/KeyboardCapture.h"

namespace platform::x11 {

class X11Connection;

// An active keyboard grab on the recorder's window, on Qt's own connection so that the
// keys arrive as ordinary key events of that window.
class X11KeyboardCapture : public KeyboardCapture
{
public:
    explicit X11KeyboardCapture(X11Connection& connection);

    std::optional<QString> grab(quintptr windowId) override;
    void release() override;
    std::optional<quint32> unshiftedKeysym(quint32 nativeScanCode) const override;

private:
    X11Connection& m_connection;
    bool m_grabbed = false;
};

}  // namespace platform::x11
