#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

// The desktop's clipboard with a change counter of our own: it moves on with every write,
// ours or another program's, so that a later restore can tell whether someone else wrote
// in between.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual ClipboardContents contents() const = 0;
    // Puts every format back; empty contents clear the clipboard.
    virtual void setContents(const ClipboardContents& contents) = 0;
    virtual void setText(const QString& text) = 0;
    virtual std::optional<QString> text() const = 0;
    // Offers the text as the primary selection too: what Shift+Insert and the middle mouse
    // button paste in X terminals. Another program taking it counts as a hand-over; the
    // change count does not move.
    virtual void setSelectionText(const QString& text) = 0;
    virtual quint64 changeCount() const = 0;
    // How many times another program has taken what this program put on the clipboard: the
    // application in front pasting it, or a clipboard manager keeping a copy. Our own reads
    // do not count.
    virtual quint64 handOverCount() const = 0;

    static Clipboard& shared();
};

}  // namespace platform
