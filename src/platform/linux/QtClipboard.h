#pragma once

#include "platform/Clipboard.h"

#include <QObject>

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
