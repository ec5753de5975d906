#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::x11 {

// Reads every format another program offers on a selection over an X connection of its
// own, so that it can run on a worker thread: the owner of a large image may take long to
// encode and send each format, and nobody waits on the thread that asked. Formats are named
// as Qt names them (the owner's text as "text/plain" in UTF-8, MIME types as they are); the
// selection's own bookkeeping targets and pixmaps are left out. What the owner says is not
// trusted: every byte it sends counts against the budget, and only so many distinct
// formats of its TARGETS list are looked at.
enum class SelectionKind {
    clipboard,
    // What is selected: pasted by the middle mouse button, and by Shift+Insert in X terminals.
    primary,
};

struct SelectionReadLimits {
    // All formats together; those that would pass it are left out.
    std::int64_t maximumBytes = 64 * 1024 * 1024;
    // For one answer of the owner (a format, or a piece of a format sent in pieces).
    std::chrono::milliseconds answerTimeout {3000};
    // The longest the owner is kept waiting for one go-ahead while the reading is held
    // back: owners give up on a requestor silent for a few seconds.
    std::chrono::milliseconds longestHold {1000};
};

// What the thread that asked may tell a reading under way.
struct SelectionReadControl {
    // Nothing more is wanted: the reading ends with empty contents.
    std::atomic<bool> cancelled {false};
    // No format beyond those already asked for is asked for, except a first one: the
    // asking thread is about to take the clipboard over, and later questions would reach
    // it. Formats already asked for still arrive, from the owner the questions went to.
    std::atomic<bool> stopAsking {false};

    // Until resume(), neither the next piece of a format sent in pieces nor a format after
    // the first is asked for (the owner sends a piece once the previous one is taken).
    void holdBack();
    void resume();
    // Returns once not held back, cancelled, or after `limit`.
    void waitWhileHeldBack(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_resumed;
    bool m_heldBack = false;
};

// Each format that arrived whole, as it is kept, called on the reading's thread.
using SelectionFormatArrived = std::function<void(const QString& format, const QByteArray& data)>;

// Empty contents when nothing owns the selection, the display cannot be reached or the
// reading was cancelled. Formats the owner does not answer in time are left out.
// `firstFormatAsked` is called once the server has passed on the question for the first
// format (or once there will be none).
ClipboardContents readSelection(const QByteArray& displayName, SelectionKind selection,
    const SelectionReadControl& control, const SelectionReadLimits& limits = {},
    const std::function<void()>& firstFormatAsked = {}, const SelectionFormatArrived& formatArrived = {});

// The same on a thread of its own, started at once.
std::shared_ptr<ClipboardReading> startSelectionReading(
    const QByteArray& displayName, SelectionKind selection, const SelectionReadLimits& limits = {});

}  // namespace platform::x11
