// The road a final text takes: clean-up, then the language model or a translation, then
// delivery into the target application with its outcome in the status and the overlay.

#include "pipeline/DictationManager.h"

#include "pipeline/DictationStats.h"
#include "pipeline/EngineChoice.h"
#include "pipeline/LanguageLists.h"
#include "pipeline/LastDictationStore.h"
#include "pipeline/TranscriptCleanup.h"
#include "platform/Clock.h"
#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"
#include "settings/PresetStyle.h"

#include <QPointer>

#include <chrono>

namespace quillorna {
namespace {

// Treats a missing answer and one of only whitespace alike, so callers that pass this test may
// dereference the optional.
bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// A translation that fails by throwing instead of answering nothing is still only a
// missing answer: the road goes on with the text it has.
QCoro::Task<std::optional<QString>> withoutThrowing(QCoro::Task<std::optional<QString>> translation)
{
    try {
        co_return co_await std::move(translation);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace

QString DictationManager::aiInstruction(const std::optional<Profile>& profile) const
{
    return profile ? profileStyle(*profile, m_services.settings.customPresets()).instruction : QString();
}

// Takes one of two roads. With post-processing on and a usable key, the language model gets the
// output language as well, so no separate translation follows; otherwise translateOrKeep decides.
// The result is true once deliver has run, even if the text only reached the clipboard.
QCoro::Task<bool> DictationManager::processAndDeliver(QString text, std::optional<Profile> profile, QString output,
    bool realtimeTranslated, bool whisperTranslatedToEnglish)
{
    QPointer<DictationManager> self(this);
    const QString cleaned = cleanTranscript(text);
    // Checked after the clean-up, because a transcript can be non-empty and still have nothing
    // left to deliver.
    if (cleaned.isEmpty()) {
        finishOverlay(QStringLiteral("Nothing to deliver"), OverlayPhase::processing, 1.0);
        co_return false;
    }

    if (profile && profile->aiPostProcessing && m_services.languageModel.hasUsableKey()) {
        const QString aiStatus = QStringLiteral("AI processing...");
        setStatus(aiStatus);
        notifyStateChanged();
        overlay().update(aiStatus);

        std::optional<QString> reply;
        QString failure;
        // An exception and a blank reply both end up as failure text, so a single fallback below
        // handles them. The profile and cleaned text live in the coroutine frame and stay valid
        // across the await.
        try {
            reply = co_await m_services.languageModel.process(cleaned, profile->inputLanguageCode, output,
                aiInstruction(profile), realtimeTranslated, m_services.settings.glossary());
            if (isBlank(reply)) {
                // An empty answer would lose the dictation; keep the transcript instead.
                failure = QStringLiteral("The language model returned an empty reply.");
            }
        } catch (...) {
            failure = platform::describeException(
                std::current_exception(), QStringLiteral("The language model request failed."));
        }
        // The manager may be gone after the request, so this comes before any member is used.
        if (!self) {
            co_return false;
        }
        if (!failure.isEmpty()) {
            platform::logLine(QStringLiteral("[Murmelink] LLM post-processing failed: ") + failure);
            setStatus(QStringLiteral("AI error, delivering raw text"));
            notifyStateChanged();
            // Delivers the cleaned transcript, not the raw input, and marks it as not processed by
            // AI.
            deliver(cleaned, false);
        } else {
            deliver(*reply, true);
        }
        co_return true;
    }

    const QString translated
        = co_await translateOrKeep(cleaned, profile, output, realtimeTranslated, whisperTranslatedToEnglish);
    if (!self) {
        co_return false;
    }
    deliver(translated, false);
    co_return true;
}

// Returns the cleaned text unchanged whenever a translation is unneeded, impossible or fails, so
// the caller always has something to deliver.
QCoro::Task<QString> DictationManager::translateOrKeep(QString cleaned, std::optional<Profile> profile, QString output,
    bool realtimeTranslated, bool whisperTranslatedToEnglish)
{
    // Without a profile the input counts as "auto", which ends in the second check below: a source
    // language is required to translate here.
    const QString input = profile ? profile->inputLanguageCode : QStringLiteral("auto");
    if (output == u"auto") {
        co_return cleaned;
    }
    if (whisperTranslatedToEnglish || realtimeTranslated || input == u"auto") {
        co_return cleaned;
    }
    const std::optional<LanguageEntry> target = languageEntry(output);
    if (!target || !target->translatableWithoutLanguageModel) {
        platform::logLine(QStringLiteral("[Murmelink] Apple Translation does not support ") + output
            + QStringLiteral(" — delivering source. Enable AI Post-Processing on this profile to translate."));
        co_return cleaned;
    }

    setStatus(QStringLiteral("Translating to ") + outputLanguageName(output) + QStringLiteral("..."));
    notifyStateChanged();
    overlay().update(QStringLiteral("Translating..."));

    const QString deliveringSource
        = QStringLiteral("[Murmelink] Translation %1 → %2 returned nil — delivering source").arg(input, output);
    // Only the first two letters count, in lower case: "en-US" to "en-GB" compares "en" with "en"
    // and keeps the text, while "de" to "en" goes on.
    if (input.left(2).toLower() == output.left(2).toLower()) {
        platform::logLine(deliveringSource);
        co_return cleaned;
    }

    TextTranslator& translator = m_services.translator;
    // Without a key this block is skipped. A blank answer or a thrown error falls through to the
    // end, where the source text is returned.
    if (const std::optional<QString> key = translator.loadDeepLKey()) {
        const std::optional<QString> viaDeepL
            = co_await withoutThrowing(translator.translateWithDeepL(cleaned, input, output, *key));
        if (!isBlank(viaDeepL)) {
            co_return *viaDeepL;
        }
        platform::logLine(QStringLiteral("[Murmelink][DeepL] Falling back to Apple Translation"));
    }

    // The desktop has no on-device translation to fall back on.
    platform::logLine(QStringLiteral("[Murmelink] Translation requires macOS 26.0+"));
    platform::logLine(deliveringSource);
    co_return cleaned;
}

void DictationManager::deliver(const QString& text, bool aiProcessed)
{
    const QString target = m_sessionTargetApp && m_sessionTargetApp->bundleIdentifier
        ? *m_sessionTargetApp->bundleIdentifier
        : QStringLiteral("nil");
    platform::logLine(QStringLiteral("[Murmelink][deliver] attempting insertText into target=") + target);
    // Recorded before the insertion, so the text can still be found if pasting fails; the status
    // is added once the outcome is known.
    m_services.lastDictation.record(text);

    // True means the text could not be pasted and was left on the clipboard, so the success branch
    // is the negated one.
    const bool leftOnClipboard = m_services.delivery.insertText(text, m_sessionTargetApp);
    // The target belongs to one delivery. Clearing it keeps a later delivery from reusing an
    // application chosen for this session.
    m_sessionTargetApp.reset();

    DeliveryStatus outcome;
    if (!leftOnClipboard) {
        platform::logLine(QStringLiteral("[Murmelink][deliver] .delivered — pasted into target"));
        setStatus(QStringLiteral("Delivered"));
        finishOverlay(QStringLiteral("Delivered"), OverlayPhase::delivered, 0.8);
        m_services.stats.recordSession(text, aiProcessed);
        // Needed only after a paste; in the other branch the text is on the clipboard already.
        if (m_services.settings.keepInClipboard()) {
            m_services.delivery.putOnClipboard(text);
        }
        outcome = DeliveryStatus::delivered;
    } else {
        platform::logLine(
            QStringLiteral("[Murmelink][deliver] .copiedToClipboard — target activation failed, text in clipboard"));
        const QString copiedStatus = QStringLiteral("Copied to clipboard — paste with Ctrl+V");
        setStatus(copiedStatus);
        finishOverlay(copiedStatus, OverlayPhase::processing, 2.5);
        // A text left on the clipboard counts as a session in the statistics too, just like a
        // pasted one.
        m_services.stats.recordSession(text, aiProcessed);
        outcome = DeliveryStatus::copiedToClipboard;
    }
    m_services.lastDictation.updateStatus(outcome);
    notifyStateChanged();

    // Back to "Ready" unless another dictation has started since.
    const std::uint64_t sessionAtDelivery = m_lastSessionId;
    m_services.clock.schedule(std::chrono::seconds(2), this, [this, sessionAtDelivery] {
        if (!isDictating() && m_lastSessionId == sessionAtDelivery) {
            setStatus(QStringLiteral("Ready"));
            notifyStateChanged();
        }
    });
}

}  // namespace quillorna
