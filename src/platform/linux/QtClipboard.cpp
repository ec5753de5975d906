#include "platform/linux/QtClipboard.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <X11/Xlib.h>

namespace platform {
namespace {

// Qt offers the image it decoded under this name besides the real image formats; it is no
// format of the clipboard's owner and cannot be written back as bytes.
const QString qtImageAlias = QStringLiteral("application/x-qt-image");

// Data of ours on the clipboard: Qt reads it from here whenever another program asks the
// clipboard for it, which counts as a hand-over unless we are reading it ourselves.
class CountedMimeData : public QMimeData
{
public:
    explicit CountedMimeData(std::shared_ptr<QtClipboard::HandOvers> handOvers)
        : m_handOvers(std::move(handOvers))
    {
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (!m_handOvers->readingOurselves) {
            ++m_handOvers->count;
        }
        return QMimeData::retrieveData(format, type);
    }

private:
    std::shared_ptr<QtClipboard::HandOvers> m_handOvers;
};

// Marks our own reads of the clipboard while it lives.
class ReadingOurselves
{
public:
    explicit ReadingOurselves(QtClipboard::HandOvers& handOvers)
        : m_handOvers(handOvers)
    {
        m_handOvers.readingOurselves = true;
    }
    ~ReadingOurselves() { m_handOvers.readingOurselves = false; }
    ReadingOurselves(const ReadingOurselves&) = delete;
    ReadingOurselves& operator=(const ReadingOurselves&) = delete;

private:
    QtClipboard::HandOvers& m_handOvers;
};

}  // namespace

QtClipboard::QtClipboard(QObject* parent)
    : QObject(parent)
{
    // Qt reports our own writes at once (skipped here, counted in write()) and another
    // program's only when it takes the clipboard over; anything else is a write of this
    // process that bypassed us, and counts as a change too. The same for the selection.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::FindBuffer) {
            return;
        }
        Changes& changes = changesOf(mode);
        if (!changes.writing) {
            ++changes.changes;
        }
    });
}

QtClipboard::Changes& QtClipboard::changesOf(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? m_selection : m_clipboard;
}

ClipboardContents QtClipboard::contentsOf(QClipboard::Mode mode) const
{
    const ReadingOurselves ourRead(*m_handOvers);
    ClipboardContents contents;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data) {
        return contents;
    }
    for (const QString& format : data->formats()) {
        if (format == qtImageAlias) {
            continue;
        }
        contents.formats.append({format, data->data(format)});
    }
    return contents;
}

ClipboardContents QtClipboard::contents() const
{
    return contentsOf(QClipboard::Clipboard);
}

ClipboardContents QtClipboard::selectionContents() const
{
    return contentsOf(QClipboard::Selection);
}

std::shared_ptr<ClipboardReading> QtClipboard::startReading(QClipboard::Mode mode)
{
    // Our own data lives in this process: only this thread could answer for it.
    auto* x11 = x11::X11Connection::instance();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const bool ours = mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
    if (!x11 || !x11->display() || ours) {
        return mode == QClipboard::Clipboard ? Clipboard::startReadingContents() : Clipboard::startReadingSelection();
    }
    return x11::startSelectionReading(QByteArray(DisplayString(x11->display())),
        mode == QClipboard::Clipboard ? x11::SelectionKind::clipboard : x11::SelectionKind::primary);
}

std::shared_ptr<ClipboardReading> QtClipboard::startReadingContents()
{
    return startReading(QClipboard::Clipboard);
}

std::shared_ptr<ClipboardReading> QtClipboard::startReadingSelection()
{
    return startReading(QClipboard::Selection);
}

QMimeData* QtClipboard::counted(const ClipboardContents& contents) const
{
    if (contents.isEmpty()) {
        return nullptr;
    }
    auto* data = new CountedMimeData(m_handOvers);
    for (const auto& [format, bytes] : contents.formats) {
        data->setData(format, bytes);
    }
    return data;
}

// Puts `data` on the clipboard of `mode` (taking it over), or empties that clipboard. The
// selection is not the clipboard: its changes are counted apart, its readers together with
// the clipboard's.
void QtClipboard::write(QClipboard::Mode mode, QMimeData* data)
{
    Changes& changes = changesOf(mode);
    changes.writing = true;
    if (data) {
        QGuiApplication::clipboard()->setMimeData(data, mode);
    } else {
        QGuiApplication::clipboard()->clear(mode);
    }
    changes.writing = false;
    ++changes.changes;
}

void QtClipboard::setContents(const ClipboardContents& contents)
{
    write(QClipboard::Clipboard, counted(contents));
}

void QtClipboard::setText(const QString& text)
{
    auto* data = new CountedMimeData(m_handOvers);
    data->setText(text);
    write(QClipboard::Clipboard, data);
}

void QtClipboard::setSelectionText(const QString& text)
{
    auto* data = new CountedMimeData(m_handOvers);
    data->setText(text);
    write(QClipboard::Selection, data);
}

void QtClipboard::setSelectionContents(const ClipboardContents& contents)
{
    write(QClipboard::Selection, counted(contents));
}

std::optional<QString> QtClipboard::text() const
{
    const ReadingOurselves ourRead(*m_handOvers);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

}  // namespace platform
