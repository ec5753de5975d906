#pragma once

#include "platform/GlobalKeyboard.h"
#include "platform/PhysicalKeys.h"
#include "platform/x11/X11Connection.h"

#include <QObject>
#include <QTimer>

#include <vector>

namespace platform::x11 {

// Global keys on X11. Key combinations and single keys are passive grabs on the root
// window (also with Caps Lock and Num Lock on, which X counts as modifiers), so the window
// in front never sees them. A modifier key is watched through XInput2 raw key events,
// which reach us whoever has the keyboard, without taking the key from anyone. Raw events
// of every key and mouse button tell a watched key when it takes part in a chord.
//
// Both streams pass through PhysicalKeys, which drops auto-repeat: X reports the repeat
// of a grabbed key as a release and a press with the same time stamp. A release is
// therefore reported only once the events that came with it have been handled (a short
// timer, which runs after the event batch that holds the repeat's press).
//
// Any further use of the keyboard (an active grab, say) belongs in this class too, so
// that one place sees every key event this program takes from the X server.
class X11GlobalKeyboard : public QObject, public GlobalKeyboard
{
    Q_OBJECT

public:
    explicit X11GlobalKeyboard(X11Connection& connection, QObject* parent = nullptr);
    ~X11GlobalKeyboard() override;

    std::optional<QString> grabCombination(std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler) override;
    std::optional<QString> watchKey(std::uint32_t keyCode, KeyHandler handler) override;
    void releaseAll() override;
    std::optional<QString> tryCombination(std::uint32_t keyCode, std::uint32_t modifiers) override;

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
        KeyHandler handler;
    };
    struct Watch {
        quint8 keycode;
        KeyHandler handler;
    };

    std::optional<quint8> keycodeForStoredCode(std::uint32_t keyCode, QString& failure) const;
    // Grabs the key with every lock variant, or none of them; why not when it fails.
    std::optional<QString> grabOnServer(quint8 keycode, quint16 modifiers);
    void ungrabOnServer(quint8 keycode, quint16 modifiers);
    std::optional<QString> missingRawKeyEvents() const;
    bool selectRawKeyEvents(bool enable);
    bool handleEvent(xcb_generic_event_t* event);
    bool handleRawEvent(const xcb_ge_generic_event_t* event);
    void reportGrabbedKey(quint32 keycode, KeyTransition transition);
    void reportWatchedKey(quint32 keycode, KeyTransition transition);
    // Reports a held-back release once its batch of events has been handled.
    void scheduleEndOfBatch();

    X11Connection& m_connection;
    quint8 m_xinputOpcode = 0;
    bool m_rawEventsSelected = false;
    std::vector<Grab> m_grabs;
    std::vector<Watch> m_watches;
    PhysicalKeys m_grabbedKeys;
    PhysicalKeys m_watchedKeys;
    QTimer m_endOfBatch;
    Subscription m_eventSubscription;
};

}  // namespace platform::x11
