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
    // process that bypassed us, and counts as a change too.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (!m_writing) {
            ++m_changeCount;
        }
    });
}

const QMimeData* QtClipboard::currentData() const
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

ClipboardContents QtClipboard::contents() const
{
    const ReadingOurselves ourRead(*m_handOvers);
    ClipboardContents contents;
    const QMimeData* data = currentData();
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

std::shared_ptr<ClipboardReading> QtClipboard::startReadingContents()
{
    // Our own data lives in this process: only this thread could answer for it.
    auto* x11 = x11::X11Connection::instance();
    if (!x11 || !x11->display() || QGuiApplication::clipboard()->ownsClipboard()) {
        return Clipboard::startReadingContents();
    }
    return x11::startClipboardSelectionReading(QByteArray(DisplayString(x11->display())));
}

void QtClipboard::write(QMimeData* data)
{
    m_writing = true;
    if (data) {
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    } else {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
    m_writing = false;
    ++m_changeCount;
}

void QtClipboard::setContents(const ClipboardContents& contents)
{
    if (contents.isEmpty()) {
        write(nullptr);
        return;
    }
    auto* data = new CountedMimeData(m_handOvers);
    for (const auto& [format, bytes] : contents.formats) {
        data->setData(format, bytes);
    }
    write(data);
}

void QtClipboard::setText(const QString& text)
{
    auto* data = new CountedMimeData(m_handOvers);
    data->setText(text);
    write(data);
}

void QtClipboard::setSelectionText(const QString& text)
{
    // The selection is not the clipboard: its changes are not counted (Qt reports them
    // apart), but its readers are.
    auto* data = new CountedMimeData(m_handOvers);
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Selection);
}

std::optional<QString> QtClipboard::text() const
{
    const ReadingOurselves ourRead(*m_handOvers);
    const QMimeData* data = currentData();
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

}  // namespace platform
