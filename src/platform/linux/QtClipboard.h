#pragma once

#include "platform/Clipboard.h"

#include <QObject>

class QMimeData;

namespace platform {

// The application clipboard through Qt. Counts its own writes, and changes by other
// programs when Qt reports that the clipboard has a new owner.
class QtClipboard : public QObject, public Clipboard
{
    Q_OBJECT

public:
    explicit QtClipboard(QObject* parent = nullptr);

    ClipboardContents contents() const override;
    void setContents(const ClipboardContents& contents) override;
    void setText(const QString& text) override;
    std::optional<QString> text() const override;
    quint64 changeCount() const override { return m_changeCount; }

private:
    void write(QMimeData* data);

    quint64 m_changeCount = 0;
    bool m_writing = false;
};

}  // namespace platform
