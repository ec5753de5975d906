#pragma once

#include "pipeline/DeliveryRoute.h"
#include "pipeline/DictationCollaborators.h"
#include "pipeline/DictationEngines.h"
#include "pipeline/DictationFeedback.h"
#include "pipeline/STTEngineProtocol.h"
#include "platform/Published.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
}

namespace quillorna {

class AppSettings;
class DictationStats;
class LastDictationStore;
struct EngineChoice;

// The controller of dictation: turns the shortcut, the menu and the overlay's stop button
// into one start-and-stop state machine, drives the chosen engine and hands its final text
// to the post-processing and delivery road. Lives on the main thread.
class DictationManager : public QObject
{
    Q_OBJECT

public:
    // One object per engine, kept for the life of the manager.
    using Engines = DictationEngines;

    struct Services {
        AppSettings& settings;
        TextDelivery& delivery;
        DictationShortcut& shortcut;
        // The matcher and the overlay are made the first time they are needed.
        std::function<std::unique_ptr<ActiveProfileSource>()> makeProfileMatcher;
        std::function<std::unique_ptr<DictationOverlay>()> makeOverlay;
        LanguageModelProcessor& languageModel;
        TextTranslator& translator;
        DictationStats& stats;
        LastDictationStore& lastDictation;
        platform::Clock& clock;
    };

    DictationManager(Services services, Engines engines, QObject* parent = nullptr);
    ~DictationManager() override;

    // Registers the shortcut, asks for the desktop's trust when missing, follows the model
    // settings and pre-loads the global engine's model.
    void setup();

    void toggleDictation();
    void startDictation();
    void stopDictation();

    bool isDictating() const { return m_isDictating.value(); }
    QString currentTranscription() const { return m_currentTranscription.value(); }
    QString statusText() const { return m_feedback.statusText(); }
    // Why the dictation shortcut could not be registered; nothing while it works.
    std::optional<QString> shortcutRegistrationError() const;
    // The dictation shortcut that works now; nothing while none does.
    std::optional<RegisteredShortcut> registeredShortcut() const;
    // Whether another shortcut could be registered now, the current one staying in place.
    std::optional<QString> tryShortcut(std::uint32_t keyCode, std::uint32_t modifiers);
    platform::Subscription observeIsDictating(std::function<void(const bool&)> observer);
    platform::Subscription observeCurrentTranscription(std::function<void(const QString&)> observer);
    platform::Subscription observeStatusText(std::function<void(const QString&)> observer);

    // Called after the status or the dictation flag changed; the menu refreshes on it.
    std::function<void()> onStateChanged;

    ActiveProfileSource& profileMatcher();
    DictationOverlay& overlay();

    // The engine object for a type (the OpenAI Realtime type gives the transcription
    // engine), or nullptr when this build has none.
    STTEngineProtocol* engine(STTEngineType type) const;

    static QString outputLanguageName(const QString& code);
    // "→ " and the written language's name, or nothing without a profile or for "auto".
    static std::optional<QString> overlayLanguageInfo(const std::optional<Profile>& profile);
    // The style instruction the profile gives the language model.
    QString aiInstruction(const std::optional<Profile>& profile) const;

    // Cleans, post-processes or translates, and delivers one final text. Returns whether
    // anything was delivered. `whisperTranslatedToEnglish`: the engine already wrote English.
    QCoro::Task<bool> processAndDeliver(QString text, std::optional<Profile> profile, QString output,
        bool realtimeTranslated, bool whisperTranslatedToEnglish);

signals:
    // The engine's start has returned or thrown.
    void startSettled();

private:
    // What the start of a dictation fixed for its whole life.
    struct Session {
        std::uint64_t id = 0;
        std::optional<Profile> profile;
        QString output;
        bool realtimeTranslate = false;
        bool whisperTranslatedToEnglish = false;
        bool isCloud = false;
        // The engine that was started, fixed like everything else here.
        STTEngineProtocol* engine = nullptr;
    };

    QCoro::Task<> runStart(Session session, STTEngineProtocol* engine, QLocale locale, QString engineName);
    TranscriptionResultHandler resultHandlerFor(const Session& session);
    QCoro::Task<> handleResult(Session session, QString text, bool isFinal);
    SessionEndHandler sessionEndHandlerFor(const Session& session);
    void handleSessionEnded(const Session& session, const QString& reason);
    QCoro::Task<> runStop(Session session, STTEngineProtocol* engine, QString textAtStop);
    // After a delivery: back to "Ready" in a while, unless another dictation started since.
    void scheduleReadyAfterDelivery();

    void setStatus(const QString& status) { m_feedback.setStatus(status); }
    void notifyStateChanged() { m_feedback.notifyStateChanged(); }

    Services m_services;
    EngineSlots m_engines;

    platform::Published<bool> m_isDictating {false};
    platform::Published<QString> m_currentTranscription;

    std::unique_ptr<ActiveProfileSource> m_profileMatcher;
    // The status text and the overlay card.
    DictationFeedback m_feedback;
    DeliveryRoute m_route;

    bool m_isStarting = false;
    bool m_isStopping = false;
    // A local engine's own final result is being delivered.
    bool m_isAutoFinishing = false;
    Session m_session;
    std::uint64_t m_lastSessionId = 0;
};

}  // namespace quillorna
