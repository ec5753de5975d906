#pragma once

#include "platform/KeySynthesizer.h"
#include "platform/x11/KeyReleaseWait.h"

#include <QtGlobal>

#include <chrono>
#include <vector>

namespace platform::x11 {

class X11Connection;

// Key events through the X server's XTEST extension: they reach the focused window as if
// typed on the keyboard.
class XTestKeySynthesizer : public KeySynthesizer
{
public:
    // A press of the shortcut lasts a tenth of a second or two; the paste waits well past
    // that for its key to come up.
    static constexpr std::chrono::milliseconds keyReleaseWait {1000};

    explicit XTestKeySynthesizer(X11Connection& connection, std::chrono::milliseconds longestKeyWait = keyReleaseWait);

    bool canSynthesize() const override { return m_hasXTest; }
    QString whatIsMissing() const override;
    bool preparePasteShortcut(PasteKeys keys) override;
    void postPasteShortcut() override;

private:
    void fakeKey(quint8 keycode, bool press);

    X11Connection& m_connection;
    KeyReleaseWait m_keyRelease;
    std::chrono::milliseconds m_longestKeyWait;
    bool m_hasXTest = false;
    // The prepared paste: modifiers pressed in order, the key, then all let go.
    std::vector<quint8> m_pasteModifiers;
    quint8 m_pasteKey = 0;
};

}  // namespace platform::x11
