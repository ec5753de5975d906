#pragma once

#include "platform/Clipboard.h"

#include <QClipboard>
#include <QObject>

#include <memory>

class QMimeData;

namespace platform {

// The application clipboard through Qt, with a counter of every change: our own writes,
// other programs taking the clipboard over, and writes that bypass this object.
class QtClipboard : public QObject, public Clipboard
{
    Q_OBJECT

public:
    explicit QtClipboard(QObject* parent = nullptr);

    ClipboardContents contents() const override;
    // Another program's formats are read on a worker thread over an X connection of its
    // own; our own data, or any off X11, is read at once.
    std::shared_ptr<ClipboardReading> startReadingContents() override;
    void setContents(const ClipboardContents& contents) override;
    void setText(const QString& text) override;
    std::optional<QString> text() const override;
    void setSelectionText(const QString& text) override;
    ClipboardContents selectionContents() const override;
    std::shared_ptr<ClipboardReading> startReadingSelection() override;
    void setSelectionContents(const ClipboardContents& contents) override;
    quint64 selectionChangeCount() const override { return m_selection.changes; }
    quint64 changeCount() const override { return m_clipboard.changes; }
    quint64 handOverCount() const override { return m_handOvers->count; }

    // What the data written by this object counts its readers with. The clipboard keeps
    // that data, so it may outlive this object.
    struct HandOvers {
        quint64 count = 0;
        bool readingOurselves = false;
    };

private:
    // The changes of one clipboard (the clipboard or the selection: Qt reports them apart).
    struct Changes {
        quint64 changes = 0;
        bool writing = false;
    };

    Changes& changesOf(QClipboard::Mode mode);
    void write(QClipboard::Mode mode, QMimeData* data);
    ClipboardContents contentsOf(QClipboard::Mode mode) const;
    std::shared_ptr<ClipboardReading> startReading(QClipboard::Mode mode);
    QMimeData* counted(const ClipboardContents& contents) const;

    Changes m_clipboard;
    Changes m_selection;
    std::shared_ptr<HandOvers> m_handOvers = std::make_shared<HandOvers>();
};

}  // namespace platform
