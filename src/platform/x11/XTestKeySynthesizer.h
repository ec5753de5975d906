#pragma once

#include "platform/KeySynthesizer.h"

namespace platform::x11 {

class X11Connection;

// Key events through the X server's XTEST extension: they reach the focused window as if
// typed on the keyboard.
class XTestKeySynthesizer : public KeySynthesizer
{
public:
    explicit XTestKeySynthesizer(X11Connection& connection);

    bool canSynthesize() const override { return m_hasXTest; }
    QString whatIsMissing() const override;
    bool postPasteShortcut() override;

private:
    void fakeKey(quint8 keycode, bool press);

    X11Connection& m_connection;
    bool m_hasXTest = false;
};

}  // namespace platform::x11
