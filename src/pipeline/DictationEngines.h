#pragma once

#include "pipeline/STTEngineProtocol.h"
#include "platform/Published.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace quillorna {

class AppSettings;
struct EngineChoice;

// The dictation manager's engine slots: one object per engine, kept for the life of the
// manager. An engine this build does not have stays empty, and choosing it ends the
// dictation with an error.
struct DictationEngines {
    std::unique_ptr<STTEngineProtocol> appleSpeech;
    std::unique_ptr<WhisperEngineProtocol> whisper;
    std::unique_ptr<LocalModelEngineProtocol> parakeet;
    std::unique_ptr<LocalModelEngineProtocol> parakeetRealtime;
    std::unique_ptr<LanguageHintedEngine> openAIRealtime;
    std::unique_ptr<TranslateEngineProtocol> openAITranslate;
    std::unique_ptr<LanguageHintedEngine> deepgram;
    std::unique_ptr<LanguageHintedEngine> elevenLabsScribe;
};

// Which engine serves a choice and how it is configured before a start, and the
// on-device models: unloaded when their settings change, pre-loaded at setup.
class EngineSlots
{
public:
    explicit EngineSlots(DictationEngines engines);
    ~EngineSlots();

    // "<name> is not available in this build."
    static QString notAvailableError(const QString& engineName);

    // The engine object for a type (the OpenAI Realtime type gives the transcription
    // engine), or nullptr when this build has none.
    STTEngineProtocol* engine(STTEngineType type) const;
    // The engine that serves the choice, with its language hint or translation target
    // set; nullptr when this build has none.
    STTEngineProtocol* configure(const EngineChoice& choice);
    // Whisper's task for the next start, when this build has Whisper.
    void setWhisperTranslateTask(bool translate);
    bool hasWhisper() const { return m_engines.whisper != nullptr; }

    // Unloads an on-device model when the setting that chooses it changes, for as long as
    // these slots live.
    void followModelSettings(AppSettings& settings);
    // Loads the model of the selected engine, with its log lines; a failure is only logged.
    QCoro::Task<> preloadSelectedModel(const AppSettings& settings);

private:
    DictationEngines m_engines;
    platform::Subscription m_modelObserver;
    platform::Subscription m_parakeetModelObserver;
    platform::Subscription m_parakeetRealtimeChunkObserver;
};

}  // namespace quillorna
