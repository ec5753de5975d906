#pragma once

#include <QtGlobal>

#include <chrono>
#include <vector>

#include <xcb/xcb.h>

namespace platform::x11 {

class X11Connection;

// Waits, blocking the calling thread, until no key but modifiers is held down, waking only
// when the X server reports a key release. It has a connection of its own: the shared one's
// events are read by Qt and handled on the thread that would be waiting here. Key releases
// are asked for only while a wait lasts, so that an idle program gets no events from it.
class KeyReleaseWait
{
public:
    explicit KeyReleaseWait(X11Connection& connection);
    ~KeyReleaseWait();
    KeyReleaseWait(const KeyReleaseWait&) = delete;
    KeyReleaseWait& operator=(const KeyReleaseWait&) = delete;

    // The keys down at the moment: the modifiers among them, and whether any other is.
    struct HeldKeys {
        std::vector<quint8> modifiers;
        bool otherKeyDown = false;
    };
    // The keys held when the other keys came up, or when `longest` was over.
    HeldKeys waitUntilOnlyModifiersAreHeld(std::chrono::milliseconds longest);

    // Asks the server which keys are down, on `connection`.
    static HeldKeys heldKeys(xcb_connection_t* connection);

private:
    bool open();
    bool selectKeyReleases(bool enable);
    // Waits for the next key release, up to the deadline; false once the deadline passed or
    // the connection broke.
    bool waitForKeyRelease(std::chrono::steady_clock::time_point deadline);

    X11Connection& m_shared;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    quint8 m_xinputOpcode = 0;
    bool m_opened = false;
};

}  // namespace platform::x11
