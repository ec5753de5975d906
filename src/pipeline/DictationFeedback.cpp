/*
 * Holds what the user sees of a dictation: an observable status text and one overlay card, created
 * through the factory on first use. finishOverlay stores the outcome before showing it, and
 * closeOverlayWithLastOutcome replays that stored pair.
 */
#include "pipeline/DictationFeedback.h"

namespace quillorna {

DictationFeedback::DictationFeedback(std::function<std::unique_ptr<DictationOverlay>()> makeOverlay,
    std::function<void()> notify, std::function<void()> onStop)
    : m_makeOverlay(std::move(makeOverlay))
    , m_notify(std::move(notify))
    , m_onStop(std::move(onStop))
{
}

DictationFeedback::~DictationFeedback() = default;

platform::Subscription DictationFeedback::observeStatusText(std::function<void(const QString&)> observer)
{
    return m_statusText.subscribe(std::move(observer));
}

void DictationFeedback::setStatus(const QString& status)
{
    m_statusText.assign(status);
}

void DictationFeedback::notifyStateChanged()
{
    if (m_notify) {
        m_notify();
    }
}

DictationOverlay& DictationFeedback::overlay()
{
    if (!m_overlay) {
        m_overlay = m_makeOverlay();
        m_overlay->setOnStop(m_onStop);
    }
    return *m_overlay;
}

void DictationFeedback::finishOverlay(const QString& status, OverlayPhase phase, double delaySeconds)
{
    m_lastOutcomeText = status;
    m_lastOutcomePhase = phase;
    overlay().finish(status, phase, delaySeconds);
}

void DictationFeedback::closeOverlayWithLastOutcome()
{
    // Before a first outcome is stored, the pair is "Delivered" with the delivered phase. The
    // delay is a fixed 0.8 seconds, even when the outcome was first shown with 2.5.
    overlay().finish(m_lastOutcomeText, m_lastOutcomePhase, 0.8);
}

}  // namespace quillorna
