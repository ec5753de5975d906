#pragma once

#include "pipeline/DictationCollaborators.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/KeySynthesizer.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class TrustPrompt;
class Workspace;
}  // namespace platform

namespace quillorna {

class AppSettings;

// Puts finished text into another application as if the user had pasted it: follows the
// last application other than this one that came to the front, brings a target to the
// front and confirms it, puts the text on the clipboard and presses the paste keys, and
// puts back what the clipboard held before after a delay; the same for the primary
// selection when the keys paste that. When pasting cannot be done, the text stays on the
// clipboard for the user.
class AccessibilityService : public QObject, public TextDelivery
{
    Q_OBJECT

public:
    struct Desktop {
        platform::Workspace& workspace;
        platform::Clipboard& clipboard;
        platform::KeySynthesizer& keys;
        platform::TrustPrompt& trustPrompt;
    };
    // Blocks the calling thread for the given time; the activation check waits with it.
    using BlockingWait = std::function<void(std::chrono::milliseconds)>;

    AccessibilityService(
        Desktop desktop, AppSettings& settings, platform::Clock& clock, BlockingWait wait, QObject* parent = nullptr);
    ~AccessibilityService() override;

    // The one instance on the real desktop, made on first use.
    static AccessibilityService& shared();

    std::optional<platform::RunningApplication> lastTargetApp() const override { return m_lastTargetApp; }
    bool insertText(const QString& text, const std::optional<platform::RunningApplication>& target) override;
    void putOnClipboard(const QString& text) override;
    void rememberClipboard() override;
    bool isProcessTrusted() const override;
    void promptForTrust() override;

    // Pastes into the application in front, or into the last other one while this program
    // (or nothing) is in front. Same result as insertText; nothing, with no key pressed and
    // the clipboard untouched, when there is no window to paste into at all.
    std::optional<bool> insertTextIntoFrontmost(const QString& text);
    // The paste itself: clipboard, key press, scheduled restore. True when the text was
    // left on the clipboard because no key press could be made. The owners of what the
    // clipboards held are asked for it first; one slow to answer is waited for a moment on
    // the event loop, and the paste goes out then (or before the next delivery).
    bool pasteWithCommandV(const QString& text);
    // Puts `previous` back unless the clipboard changed since it held `expectedChangeCount`.
    void restoreClipboard(quint64 expectedChangeCount, const platform::ClipboardContents& previous);

private:
    // A paste whose keys are ready, waiting for the readings of what the user had to put
    // their first questions to the owners before the clipboards are taken over.
    struct WaitingPaste {
        QString text;
        platform::PasteKeys keys = platform::PasteKeys::controlV;
        std::optional<QString> windowClass;
        bool restores = false;
        bool pastesSelection = false;
        std::shared_ptr<platform::ClipboardReading> previous;
        std::shared_ptr<platform::ClipboardReading> previousSelection;
        platform::ScheduledWork work;
    };

    void handleActivation(const platform::RunningApplication& application);
    bool waitUntilFrontmost(const platform::RunningApplication& target, double& elapsedSeconds);
    // Takes the clipboards over and presses the prepared keys, once the first questions
    // are out or `waitLeft` is over.
    void pasteOnceAsked(std::chrono::milliseconds waitLeft);
    // A paste still waiting goes out now.
    void finishWaitingPaste();
    void goThroughWithPaste(WaitingPaste paste);
    // Runs the pending restore once the pasted text was taken, or once `graceLeft` is over,
    // and once what the user had has arrived, or `arrivalLeft` is over.
    void restoreOncePasted(std::chrono::milliseconds graceLeft, std::chrono::milliseconds arrivalLeft);

    // A restore that has not run yet, with the reading of what the user had before our
    // first paste, on the clipboard and, when a paste took it over, the primary selection.
    struct PendingRestore {
        quint64 expectedChangeCount = 0;
        quint64 handOversBeforePaste = 0;
        std::shared_ptr<platform::ClipboardReading> original;
        struct Selection {
            quint64 expectedChangeCount = 0;
            std::shared_ptr<platform::ClipboardReading> original;
        };
        std::optional<Selection> selection;
        platform::ScheduledWork work;
    };

    Desktop m_desktop;
    AppSettings& m_settings;
    platform::Clock& m_clock;
    BlockingWait m_wait;
    std::optional<platform::RunningApplication> m_lastTargetApp;
    std::optional<PendingRestore> m_pendingRestore;
    std::optional<WaitingPaste> m_waitingPaste;
    // The reading of what the clipboard held at its change count when it was last noted.
    struct RememberedClipboard {
        quint64 changeCount = 0;
        std::shared_ptr<platform::ClipboardReading> reading;
    };
    std::optional<RememberedClipboard> m_rememberedClipboard;
};

}  // namespace quillorna
