#pragma once

#include "pipeline/DictationCollaborators.h"
#include "pipeline/OverlayPhase.h"
#include "platform/Published.h"

#include <QString>

#include <functional>
#include <memory>

namespace quillorna {

// What a dictation shows while it runs: the status text that the menu reads, and the
// overlay card, made the first time it is needed. Remembers the last outcome the card
// showed, so that closing the card later repeats it.
class DictationFeedback
{
public:
    // `notify` tells the menu after a status change; `onStop` is the card's stop button.
    DictationFeedback(std::function<std::unique_ptr<DictationOverlay>()> makeOverlay, std::function<void()> notify,
        std::function<void()> onStop);
    ~DictationFeedback();

    QString statusText() const { return m_statusText.value(); }
    platform::Subscription observeStatusText(std::function<void(const QString&)> observer);
    void setStatus(const QString& status);
    void notifyStateChanged();

    DictationOverlay& overlay();
    // Shows a dictation's outcome on the overlay and remembers it for a later stop button.
    void finishOverlay(const QString& status, OverlayPhase phase, double delaySeconds);
    // Closes a card still showing after the dictation ended, with the outcome it showed,
    // so an error or a text left on the clipboard never turns into "Delivered".
    void closeOverlayWithLastOutcome();

private:
    std::function<std::unique_ptr<DictationOverlay>()> m_makeOverlay;
    std::function<void()> m_notify;
    std::function<void()> m_onStop;
    platform::Published<QString> m_statusText {QStringLiteral("Ready")};
    std::unique_ptr<DictationOverlay> m_overlay;
    QString m_lastOutcomeText {QStringLiteral("Delivered")};
    OverlayPhase m_lastOutcomePhase = OverlayPhase::delivered;
};

}  // namespace quillorna
