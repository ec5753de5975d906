#pragma once

#include "platform/KeySynthesizer.h"

#include <QtGlobal>

#include <vector>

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
    bool preparePasteShortcut() override;
    void postPasteShortcut() override;

private:
    // The keys down at the moment: the modifiers among them, and whether any other is.
    struct HeldKeys {
        std::vector<quint8> modifiers;
        bool otherKeyDown = false;
    };
    HeldKeys heldKeys() const;
    void fakeKey(quint8 keycode, bool press);

    X11Connection& m_connection;
    bool m_hasXTest = false;
    quint8 m_controlKeycode = 0;
    quint8 m_letterVKeycode = 0;
};

}  // namespace platform::x11
