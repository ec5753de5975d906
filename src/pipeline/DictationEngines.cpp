/*
 * Holds the speech engines, one slot per kind, and gives the rest of the program plain pointers to
 * them. A slot may be empty, so each access checks for null or hands the null on. configure writes
 * a dictation's languages into the chosen engine before returning it, followModelSettings drops
 * loaded models when their setting changes, and preloadSelectedModel loads the selected engine's
 * model ahead of the first dictation.
 */
#include "pipeline/DictationEngines.h"

#include "pipeline/EngineChoice.h"
#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

namespace quillorna {

EngineSlots::EngineSlots(DictationEngines engines)
    : m_engines(std::move(engines))
{
}

EngineSlots::~EngineSlots() = default;

QString EngineSlots::notAvailableError(const QString& engineName)
{
    return engineName + QStringLiteral(" is not available in this build.");
}

// The slots keep ownership, so the pointer must not outlive them; it is null when the slot is
// empty.
STTEngineProtocol* EngineSlots::engine(STTEngineType type) const
{
    // Having no default label lets the compiler warn when a new engine type is not handled here.
    // The return after the switch covers values outside the enumeration.
    switch (type) {
    case STTEngineType::appleSpeech:
        return m_engines.appleSpeech.get();
    case STTEngineType::whisper:
        return m_engines.whisper.get();
    case STTEngineType::parakeet:
        return m_engines.parakeet.get();
    case STTEngineType::parakeetRealtime:
        return m_engines.parakeetRealtime.get();
    case STTEngineType::openAIRealtime:
        return m_engines.openAIRealtime.get();
    case STTEngineType::deepgram:
        return m_engines.deepgram.get();
    case STTEngineType::elevenLabsScribe:
        return m_engines.elevenLabsScribe.get();
    }
    return nullptr;
}

STTEngineProtocol* EngineSlots::configure(const EngineChoice& choice)
{
    // Realtime translation has an engine of its own and ignores effectiveType. If that engine is
    // absent the result is null, with no switch to a transcribing engine.
    if (choice.realtimeTranslate) {
        if (!m_engines.openAITranslate) {
            return nullptr;
        }
        // Cuts a regional code down to its language: "pt-BR" becomes "pt". The input hint is
        // passed on uncut.
        m_engines.openAITranslate->targetLanguage = choice.output.left(2);
        m_engines.openAITranslate->inputLanguageHint = choice.input;
        return m_engines.openAITranslate.get();
    }
    // Stays null for engine types that take no hint here and for empty slots; the engine itself is
    // looked up separately at the end.
    LanguageHintedEngine* hinted = nullptr;
    switch (choice.effectiveType) {
    case STTEngineType::whisper:
        hinted = m_engines.whisper.get();
        break;
    case STTEngineType::openAIRealtime:
        hinted = m_engines.openAIRealtime.get();
        break;
    case STTEngineType::deepgram:
        hinted = m_engines.deepgram.get();
        break;
    case STTEngineType::elevenLabsScribe:
        hinted = m_engines.elevenLabsScribe.get();
        break;
    default:
        break;
    }
    if (hinted) {
        hinted->inputLanguageHint = choice.input;
    }
    return engine(choice.effectiveType);
}

void EngineSlots::setWhisperTranslateTask(bool translate)
{
    if (m_engines.whisper) {
        m_engines.whisper->useTranslateTask = translate;
    }
}

void EngineSlots::followModelSettings(AppSettings& settings)
{
    // Each subscription ends with these slots.
    m_modelObserver = settings.observeSelectedWhisperModel([this](const WhisperModelSize&) {
        // Unloading only drops the model of the earlier choice. The new one is not loaded here, so
        // it has to be loaded by a later preload or on use.
        if (m_engines.whisper) {
            m_engines.whisper->unloadModel();
        }
    });
    m_parakeetModelObserver = settings.observeSelectedParakeetModel([this](const ParakeetModelVersion&) {
        if (m_engines.parakeet) {
            m_engines.parakeet->unloadModel();
        }
    });
    m_parakeetRealtimeChunkObserver
        = settings.observeSelectedParakeetRealtimeChunkSize([this](const ParakeetRealtimeChunkSize&) {
              if (m_engines.parakeetRealtime) {
                  m_engines.parakeetRealtime->unloadModel();
              }
          });
}

// Any std::exception ends in a log line instead of reaching the caller, so a failed preload does
// not stop anything else. The settings are read only before the wait in each branch, not after it.
QCoro::Task<> EngineSlots::preloadSelectedModel(const AppSettings& settings)
{
    const STTEngineType selected = settings.selectedEngine();
    platform::logLine(QStringLiteral("[Murmelink] Pre-loading ") + logName(selected) + QStringLiteral(" model..."));
    try {
        // An empty slot passes this check without an error; the cases below decide what a missing
        // engine means.
        if (const STTEngineProtocol* selectedEngine = engine(selected)) {
            // Nothing is loaded, let alone downloaded, for an engine that could not use it.
            if (const std::optional<QString> unavailable = selectedEngine->transcriptionUnavailableReason()) {
                // Thrown only to reach the catch below, which logs the reason.
                throw platform::LocalizedError(*unavailable);
            }
        }
        switch (selected) {
        case STTEngineType::appleSpeech:
            // The built-in recognizer loads its model too: ready means loaded.
            if (m_engines.appleSpeech) {
                // No profile is given, so the locale is the one chooseEngine settles on without
                // one.
                co_await m_engines.appleSpeech->preloadModel(chooseEngine(std::nullopt, selected).locale);
            }
            break;
        case STTEngineType::whisper:
            // A missing Whisper or Parakeet engine is reported as a failure, whereas a missing
            // built-in recognizer is passed over.
            if (!m_engines.whisper) {
                throw platform::LocalizedError(notAvailableError(displayName(selected)));
            }
            co_await m_engines.whisper->loadModel(rawValue(settings.selectedWhisperModel()));
            break;
        case STTEngineType::parakeet:
        case STTEngineType::parakeetRealtime: {
            auto* localEngine
                = selected == STTEngineType::parakeet ? m_engines.parakeet.get() : m_engines.parakeetRealtime.get();
            if (!localEngine) {
                throw platform::LocalizedError(notAvailableError(displayName(selected)));
            }
            co_await localEngine->loadModel();
            break;
        }
        // The remaining engine types have no model to load at this point.
        default:
            break;
        }
        platform::logLine(QStringLiteral("[Murmelink] Model pre-loaded, ready for instant dictation"));
    } catch (const std::exception& error) {
        platform::logLine(
            QStringLiteral("[Murmelink] Pre-load failed (will load on first use): ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace quillorna
