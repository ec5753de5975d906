#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// Everything the clipboard offered at one moment: each format with its data.
struct ClipboardContents {
    QList<std::pair<QString, QByteArray>> formats;

    bool isEmpty() const { return formats.isEmpty(); }
    std::optional<QByteArray> data(const QString& format) const;
    bool operator==(const ClipboardContents&) const = default;
};

// A reading of every format of the clipboard that goes on away from the thread that
// started it, for as long as its handle lives.
class ClipboardReading
{
public:
    virtual ~ClipboardReading() = default;
    // What was read, once the reading is over; nothing when it is not over within `limit`.
    virtual std::optional<ClipboardContents> waitForContents(std::chrono::milliseconds limit) = 0;
    // The formats that have arrived whole so far, in the order they came; all of them once
    // the reading is over. A format still on its way is not among them.
    virtual ClipboardContents arrivedSoFar() const = 0;
    // Asks the owner for no format beyond those asked for already (the first is always
    // asked for), waiting at most `limit` until that first question has gone out; whether
    // it has (or the reading is over). Called before this program takes the clipboard over:
    // questions after that would come to this program; those already asked still arrive
    // whole, but the reading may end with fewer formats (the other forms of a large image
    // the owner is slow to encode). With no time to wait, it only tells and looks.
    virtual bool stopAsking(std::chrono::milliseconds limit) = 0;
    // Until resume(), the owner is asked for nothing more: not the next piece of a format it
    // sends in pieces, not another format (the first is still asked for). A large piece
    // keeps the X server busy for long, and this program's own requests to it wait as long
    // meanwhile; held back while it pastes, the paste goes through at once. A piece already
    // on its way still comes. An owner gives up on a requestor that stays silent for some
    // seconds, so the reading goes on by itself after a moment.
    virtual void holdBack() = 0;
    virtual void resume() = 0;
    // Nothing more is wanted from it.
    virtual void cancel() = 0;
};

// The desktop's clipboard with a change counter of our own: it moves on with every write,
// ours or another program's, so that a later restore can tell whether someone else wrote
// in between.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual ClipboardContents contents() const = 0;
    // Starts reading every format without making this thread wait for the program that
    // owns them (one holding a large image takes long to send it). Unless overridden, it
    // reads at once.
    virtual std::shared_ptr<ClipboardReading> startReadingContents();
    // Puts every format back; empty contents clear the clipboard.
    virtual void setContents(const ClipboardContents& contents) = 0;
    virtual void setText(const QString& text) = 0;
    virtual std::optional<QString> text() const = 0;
    // Offers the text as the primary selection too: what Shift+Insert and the middle mouse
    // button paste in X terminals. Another program taking it counts as a hand-over; the
    // change count does not move, the selection's own does.
    virtual void setSelectionText(const QString& text) = 0;
    // The same for the primary selection, which another program may own while the
    // clipboard belongs to a third.
    virtual ClipboardContents selectionContents() const = 0;
    virtual std::shared_ptr<ClipboardReading> startReadingSelection();
    virtual void setSelectionContents(const ClipboardContents& contents) = 0;
    virtual quint64 selectionChangeCount() const = 0;
    virtual quint64 changeCount() const = 0;
    // How many times another program has taken what this program put on the clipboard: the
    // application in front pasting it, or a clipboard manager keeping a copy. Our own reads
    // do not count.
    virtual quint64 handOverCount() const = 0;

    static Clipboard& shared();
};

}  // namespace platform
