#pragma once

#include "platform/Clipboard.h"

namespace platform {

// An in-memory clipboard; a test can play another program that copies something.
class ScriptedClipboard : public Clipboard
{
public:
    ClipboardContents contents() const override
    {
        ++contentReads;
        return m_contents;
    }
    void setContents(const ClipboardContents& contents) override
    {
        m_contents = contents;
        ++m_changeCount;
    }
    void setText(const QString& text) override { setContents(textContents(text)); }
    std::optional<QString> text() const override
    {
        if (const auto bytes = m_contents.data(QStringLiteral("text/plain"))) {
            return QString::fromUtf8(*bytes);
        }
        return std::nullopt;
    }
    void setSelectionText(const QString& text) override { selectionText = text; }
    quint64 changeCount() const override { return m_changeCount; }
    quint64 handOverCount() const override { return m_handOverCount; }

    void copyFromAnotherProgram(const ClipboardContents& contents) { setContents(contents); }
    // Another program pastes what is on the clipboard.
    void takenByAnotherProgram() { ++m_handOverCount; }

    static ClipboardContents textContents(const QString& text)
    {
        return ClipboardContents {{{QStringLiteral("text/plain"), text.toUtf8()}}};
    }

    // How often every format was read (as for a restore).
    mutable int contentReads = 0;
    // What was last offered as the primary selection.
    std::optional<QString> selectionText;

private:
    ClipboardContents m_contents;
    quint64 m_changeCount = 0;
    quint64 m_handOverCount = 0;
};

}  // namespace platform
