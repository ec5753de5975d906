#pragma once

#include "platform/Clipboard.h"

#include <memory>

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
    // What the clipboard holds now, handed over once the owner has sent it: at once,
    // unless the test plays a slow owner (ownerSends(false)) and lets it send later.
    std::shared_ptr<ClipboardReading> startReadingContents() override
    {
        ++readingsStarted;
        return std::make_shared<Reading>(m_contents, m_ownerHasSent, m_readingsHeldBack);
    }
    void ownerSends(bool sent) { *m_ownerHasSent = sent; }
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
    void setSelectionText(const QString& text) override
    {
        selectionText = text;
        setSelectionContents(textContents(text));
    }
    ClipboardContents selectionContents() const override { return m_selection; }
    std::shared_ptr<ClipboardReading> startReadingSelection() override
    {
        ++selectionReadingsStarted;
        return std::make_shared<Reading>(m_selection, m_selectionOwnerHasSent, m_readingsHeldBack);
    }
    void selectionOwnerSends(bool sent) { *m_selectionOwnerHasSent = sent; }
    void setSelectionContents(const ClipboardContents& contents) override
    {
        m_selection = contents;
        ++m_selectionChangeCount;
    }
    quint64 selectionChangeCount() const override { return m_selectionChangeCount; }
    quint64 changeCount() const override { return m_changeCount; }
    quint64 handOverCount() const override { return m_handOverCount; }

    void copyFromAnotherProgram(const ClipboardContents& contents) { setContents(contents); }
    // The user selects something in another program.
    void selectInAnotherProgram(const ClipboardContents& contents) { setSelectionContents(contents); }
    // Another program pastes what is on the clipboard.
    void takenByAnotherProgram() { ++m_handOverCount; }

    static ClipboardContents textContents(const QString& text)
    {
        return ClipboardContents {{{QStringLiteral("text/plain"), text.toUtf8()}}};
    }

    // How often every format was read (as for a restore) on the calling thread, and how
    // many readings away from it were started.
    mutable int contentReads = 0;
    int readingsStarted = 0;
    int selectionReadingsStarted = 0;
    // What was last offered as the primary selection by setSelectionText.
    std::optional<QString> selectionText;
    // How many readings are held back right now.
    int readingsHeldBack() const { return *m_readingsHeldBack; }

private:
    class Reading : public ClipboardReading
    {
    public:
        Reading(ClipboardContents contents, std::shared_ptr<bool> sent, std::shared_ptr<int> heldBack)
            : m_contents(std::move(contents))
            , m_sent(std::move(sent))
            , m_heldBack(std::move(heldBack))
        {
        }
        ~Reading() override { resume(); }
        std::optional<ClipboardContents> waitForContents(std::chrono::milliseconds) override
        {
            return *m_sent ? std::optional(m_contents) : std::nullopt;
        }
        void stopAsking(std::chrono::milliseconds) override { }
        void holdBack() override
        {
            if (!m_held) {
                m_held = true;
                ++*m_heldBack;
            }
        }
        void resume() override
        {
            if (m_held) {
                m_held = false;
                --*m_heldBack;
            }
        }
        void cancel() override { }

    private:
        ClipboardContents m_contents;
        std::shared_ptr<bool> m_sent;
        std::shared_ptr<int> m_heldBack;
        bool m_held = false;
    };

    ClipboardContents m_contents;
    ClipboardContents m_selection;
    quint64 m_changeCount = 0;
    quint64 m_selectionChangeCount = 0;
    quint64 m_handOverCount = 0;
    std::shared_ptr<bool> m_ownerHasSent = std::make_shared<bool>(true);
    std::shared_ptr<bool> m_selectionOwnerHasSent = std::make_shared<bool>(true);
    std::shared_ptr<int> m_readingsHeldBack = std::make_shared<int>(0);
};

}  // namespace platform
