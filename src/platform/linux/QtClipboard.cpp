#include "platform/linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {
namespace {

// Qt offers the image it decoded under this name besides the real image formats; it is no
// format of the clipboard's owner and cannot be written back as bytes.
const QString qtImageAlias = QStringLiteral("application/x-qt-image");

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

ClipboardContents QtClipboard::contents() const
{
    ClipboardContents contents;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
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
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : contents.formats) {
        data->setData(format, bytes);
    }
    write(data);
}

void QtClipboard::setText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    write(data);
}

std::optional<QString> QtClipboard::text() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

}  // namespace platform
