#pragma once

#include "platform/GlobalKeyboard.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <set>

namespace platform {

// Turns key events as an X server sends them into what a GlobalKeyboard reports: one press
// per physical press, its release, and a chord notice for each key that is held while
// another key goes down.
//
// A held key repeats. X reports the repeat of a grabbed key as a release and a press with
// the same time stamp, one right after the other; a client that asked for detectable
// auto-repeat gets the presses alone. Both forms are dropped here. Since a release may be
// the first half of such a pair, it is held back until the next event shows what it was,
// or until the events that arrived together have all been seen (endOfBatch).
class PhysicalKeys
{
public:
    // Called with the key (an X key code) and what happened to it.
    using Report = std::function<void(quint32 key, KeyTransition transition)>;

    explicit PhysicalKeys(Report report);

    void press(quint32 key, quint32 time);
    void release(quint32 key, quint32 time);
    // A mouse button went down: every held key takes part in a chord (Control+click).
    void buttonPressed();
    // The events that arrived together have all been seen: a held-back release is real.
    void endOfBatch();
    bool holdsBackARelease() const { return m_heldRelease.has_value(); }
    // Forgets every key (nothing is reported).
    void clear();

private:
    struct Release {
        quint32 key;
        quint32 time;
    };

    void reportHeldRelease();
    void chordHeldKeysExcept(std::optional<quint32> pressed);

    Report m_report;
    std::set<quint32> m_down;
    // Keys that went down while they were held, each reported as chorded once per press.
    std::set<quint32> m_chorded;
    std::optional<Release> m_heldRelease;
};

}  // namespace platform
