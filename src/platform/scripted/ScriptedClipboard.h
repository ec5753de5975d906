#pragma once

#include "platform/Clipboard.h"

#include <algorithm>
#include <chrono>
#include <limits>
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
        return std::make_shared<Reading>(m_contents, m_owner, m_readingsHeldBack, m_longestWait);
    }
    void ownerSends(bool sent) { m_owner->formatsSent = sent ? allFormats : 0; }
    // A slow owner that has sent only its first `count` formats whole so far.
    void ownerSendsOnlyTheFirst(qsizetype count) { m_owner->formatsSent = count; }
    // A silent owner never says which formats it has, so no reading's question for its
    // first format goes out until the test lets it speak.
    void ownerListsFormats(bool lists) { m_owner->listsFormats = lists; }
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
        return std::make_shared<Reading>(m_selection, m_selectionOwner, m_readingsHeldBack, m_longestWait);
    }
    void selectionOwnerSends(bool sent) { m_selectionOwner->formatsSent = sent ? allFormats : 0; }
    void selectionOwnerSendsOnlyTheFirst(qsizetype count) { m_selectionOwner->formatsSent = count; }
    void selectionOwnerListsFormats(bool lists) { m_selectionOwner->listsFormats = lists; }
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

    // The longest time any reading was asked to make its caller wait, for stopAsking() and
    // waitForContents() together: a caller on the main thread must not wait at all.
    std::chrono::milliseconds longestWaitAskedFor() const { return *m_longestWait; }

private:
    static constexpr qsizetype allFormats = std::numeric_limits<qsizetype>::max();

    // How the owner of one of the clipboards answers readings.
    struct OwnerPlay {
        bool listsFormats = true;
        qsizetype formatsSent = allFormats;
    };

    class Reading : public ClipboardReading
    {
    public:
        Reading(ClipboardContents contents, std::shared_ptr<OwnerPlay> owner, std::shared_ptr<int> heldBack,
            std::shared_ptr<std::chrono::milliseconds> longestWait)
            : m_contents(std::move(contents))
            , m_owner(std::move(owner))
            , m_heldBack(std::move(heldBack))
            , m_longestWait(std::move(longestWait))
        {
        }
        ~Reading() override { resume(); }
        std::optional<ClipboardContents> waitForContents(std::chrono::milliseconds limit) override
        {
            noteWait(limit);
            return isOver() ? std::optional(m_contents) : std::nullopt;
        }
        ClipboardContents arrivedSoFar() const override
        {
            ClipboardContents arrived;
            if (m_owner->listsFormats) {
                arrived.formats = m_contents.formats.first(std::min(m_owner->formatsSent, m_contents.formats.size()));
            }
            return arrived;
        }
        bool stopAsking(std::chrono::milliseconds limit) override
        {
            noteWait(limit);
            return m_owner->listsFormats || isOver();
        }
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
        bool isOver() const { return m_owner->listsFormats && m_owner->formatsSent == allFormats; }
        void noteWait(std::chrono::milliseconds limit) { *m_longestWait = std::max(*m_longestWait, limit); }

        ClipboardContents m_contents;
        std::shared_ptr<OwnerPlay> m_owner;
        std::shared_ptr<int> m_heldBack;
        std::shared_ptr<std::chrono::milliseconds> m_longestWait;
        bool m_held = false;
    };

    ClipboardContents m_contents;
    ClipboardContents m_selection;
    quint64 m_changeCount = 0;
    quint64 m_selectionChangeCount = 0;
    quint64 m_handOverCount = 0;
    std::shared_ptr<OwnerPlay> m_owner = std::make_shared<OwnerPlay>();
    std::shared_ptr<OwnerPlay> m_selectionOwner = std::make_shared<OwnerPlay>();
    std::shared_ptr<int> m_readingsHeldBack = std::make_shared<int>(0);
    std::shared_ptr<std::chrono::milliseconds> m_longestWait = std::make_shared<std::chrono::milliseconds>(0);
};

}  // namespace platform
