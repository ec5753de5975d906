#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform::x11 {

// Reads every format another program offers on the CLIPBOARD selection over an X
// connection of its own, so that it can run on a worker thread: the owner of a large image
// may take long to encode and send each format, and nobody waits on the thread that asked.
// Formats are named as Qt names them (the owner's text as "text/plain" in UTF-8, MIME types
// as they are); the selection's own bookkeeping targets and pixmaps are left out.
struct SelectionReadLimits {
    // All formats together; those that would pass it are left out.
    std::int64_t maximumBytes = 256 * 1024 * 1024;
    // For one answer of the owner (a format, or a piece of a format sent in pieces).
    std::chrono::milliseconds answerTimeout {3000};
};

// Empty contents when nothing owns the clipboard, the display cannot be reached or
// `cancelled` is set. Formats the owner does not answer in time are left out.
ClipboardContents readClipboardSelection(
    const QByteArray& displayName, const std::atomic<bool>& cancelled, const SelectionReadLimits& limits = {});

// The same on a thread of its own, started at once.
std::shared_ptr<ClipboardReading> startClipboardSelectionReading(
    const QByteArray& displayName, const SelectionReadLimits& limits = {});

}  // namespace platform::x11
