/*
 * Takes a final transcript through clean-up, an optional rewrite or translation, and delivery.
 * processAndDeliver picks one of two roads: the language model when the profile asks for it and a
 * key is usable, otherwise translateOrKeep. Both end in deliver, which uses up the session's
 * target application, so that has to be set before each dictation's delivery. A failed model
 * request or translation falls back to the cleaned transcript. The object may be destroyed while a
 * coroutine waits, so members are touched after a wait only once that has been checked.
 */
#include "pipeline/DeliveryRoute.h"

#include "pipeline/DictationFeedback.h"
#include "pipeline/DictationStats.h"
#include "pipeline/LanguageLists.h"
#include "pipeline/LastDictationStore.h"
#include "pipeline/TranscriptCleanup.h"
#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"
#include "settings/PresetStyle.h"

#include <QPointer>

namespace quillorna {
namespace {

// Treats a missing answer, an empty one and one of nothing but whitespace alike, so each of them
// triggers the fallback to the source text.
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

DeliveryRoute::DeliveryRoute(
    Services services, DictationFeedback& feedback, std::function<void()> afterDelivery, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_feedback(feedback)
    , m_afterDelivery(std::move(afterDelivery))
{
}

QString DeliveryRoute::aiInstruction(const std::optional<Profile>& profile) const
{
    return profile ? profileStyle(*profile, m_services.settings.customPresets()).instruction : QString();
}

QCoro::Task<bool> DeliveryRoute::processAndDeliver(QString text, std::optional<Profile> profile, QString output,
    bool realtimeTranslated, bool whisperTranslatedToEnglish)
{
    // Becomes null when this object is destroyed, which can happen during any co_await below; it
    // is tested after each one before a member is used.
    QPointer<DeliveryRoute> self(this);
    const QString cleaned = cleanTranscript(text);
    // Nothing is recorded or pasted on this exit, the target application stays set and the
    // after-delivery callback does not run.
    if (cleaned.isEmpty()) {
        m_feedback.finishOverlay(QStringLiteral("Nothing to deliver"), OverlayPhase::processing, 1.0);
        co_return false;
    }

    // Once this road is taken, translateOrKeep is not tried, even if the model fails: the cleaned
    // text then goes out untranslated.
    if (profile && profile->aiPostProcessing && m_services.languageModel.hasUsableKey()) {
        const QString aiStatus = QStringLiteral("AI processing...");
        m_feedback.setStatus(aiStatus);
        m_feedback.notifyStateChanged();
        m_feedback.overlay().update(aiStatus);

        std::optional<QString> reply;
        QString failure;
        try {
            // realtimeTranslated fills the model's skipTranslation parameter, since the text then
            // already is in the output language.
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
        // Must come before the result is looked at, because both outcomes below use members. A
        // reply that arrives after destruction is dropped.
        if (!self) {
            co_return false;
        }
        if (!failure.isEmpty()) {
            platform::logLine(QStringLiteral("[Murmelink] LLM post-processing failed: ") + failure);
            m_feedback.setStatus(QStringLiteral("AI error, delivering raw text"));
            m_feedback.notifyStateChanged();
            deliver(cleaned, false);
        } else {
            // Only a usable reply counts as AI-processed in the statistics; the failure branch
            // above passes false.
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

// Returns the translation, or the cleaned text unchanged whenever translating is unnecessary,
// unsupported or unsuccessful. The cheap checks come first, so the status and overlay change only
// when the language pair has passed them.
QCoro::Task<QString> DeliveryRoute::translateOrKeep(QString cleaned, std::optional<Profile> profile, QString output,
    bool realtimeTranslated, bool whisperTranslatedToEnglish)
{
    const QString input = profile ? profile->inputLanguageCode : QStringLiteral("auto");
    if (output == u"auto") {
        co_return cleaned;
    }
    // The text is already translated, or its source language is unknown and there is no fixed pair
    // to translate between.
    if (whisperTranslatedToEnglish || realtimeTranslated || input == u"auto") {
        co_return cleaned;
    }
    const std::optional<LanguageEntry> target = languageEntry(output);
    if (!target || !target->translatableWithoutLanguageModel) {
        platform::logLine(QStringLiteral("[Murmelink] Apple Translation does not support ") + output
            + QStringLiteral(" — delivering source. Enable AI Post-Processing on this profile to translate."));
        co_return cleaned;
    }

    m_feedback.setStatus(QStringLiteral("Translating to ") + writtenLanguageName(output) + QStringLiteral("..."));
    m_feedback.notifyStateChanged();
    m_feedback.overlay().update(QStringLiteral("Translating..."));

    const QString deliveringSource
        = QStringLiteral("[Murmelink] Translation %1 → %2 returned nil — delivering source").arg(input, output);
    // Only the first two letters are compared, ignoring case: "en-US" and "en-GB" both give "en",
    // so the text is kept and no request goes out.
    if (input.left(2).toLower() == output.left(2).toLower()) {
        platform::logLine(deliveringSource);
        co_return cleaned;
    }

    // Bound before the first co_await. From there on the coroutine uses this reference and its own
    // locals, not the members, so it needs no check that the object still lives.
    TextTranslator& translator = m_services.translator;
    // Without a stored key the whole DeepL step is skipped and the source text is returned below.
    if (const std::optional<QString> key = co_await translator.loadDeepLKey()) {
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

// Stores the text, hands it to the target application and reports the outcome.
void DeliveryRoute::deliver(const QString& text, bool aiProcessed)
{
    // The "nil" placeholder serves the log line only; insertText receives the optional itself.
    const QString target = m_sessionTargetApp && m_sessionTargetApp->bundleIdentifier
        ? *m_sessionTargetApp->bundleIdentifier
        : QStringLiteral("nil");
    platform::logLine(QStringLiteral("[Murmelink][deliver] attempting insertText into target=") + target);
    // Recorded before the paste, so the text is already stored while insertText runs; updateStatus
    // below adds the outcome.
    m_services.lastDictation.record(text);

    const bool leftOnClipboard = m_services.delivery.insertText(text, m_sessionTargetApp);
    // The target holds for one delivery. If no new one is set, the next insertText gets none and
    // pastes into whatever is in front.
    m_sessionTargetApp.reset();

    DeliveryStatus outcome;
    if (!leftOnClipboard) {
        platform::logLine(QStringLiteral("[Murmelink][deliver] .delivered — pasted into target"));
        m_feedback.setStatus(QStringLiteral("Delivered"));
        m_feedback.finishOverlay(QStringLiteral("Delivered"), OverlayPhase::delivered, 0.8);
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
        m_feedback.setStatus(copiedStatus);
        m_feedback.finishOverlay(copiedStatus, OverlayPhase::processing, 2.5);
        m_services.stats.recordSession(text, aiProcessed);
        outcome = DeliveryStatus::copiedToClipboard;
    }
    m_services.lastDictation.updateStatus(outcome);
    m_feedback.notifyStateChanged();
    // Runs last, when the stored outcome, the statistics and the status are up to date. An empty
    // function is allowed.
    if (m_afterDelivery) {
        m_afterDelivery();
    }
}

}  // namespace quillorna
