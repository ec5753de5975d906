/*
 * Runs a dictation from shortcut to delivered text as a state machine built on the dictating flag
 * plus starting, stopping and auto-finishing flags. startDictation fixes the profile, engine and
 * languages in a Session and posts runStart, which installs the handlers and awaits the engine.
 * Text returns through handleResult: a local engine's final result is delivered there, while cloud
 * text waits for runStop. The route object delivers and the feedback object shows progress.
 * Session ids separate late callbacks from current ones, and after each suspension a QPointer
 * tells whether the manager still exists.
 */
#include "pipeline/DictationManager.h"

#include "pipeline/DictationStats.h"
#include "pipeline/EngineChoice.h"
#include "pipeline/Graphemes.h"
#include "pipeline/LanguageLists.h"
#include "platform/Clock.h"
#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <chrono>

namespace quillorna {
namespace {

const QString readyStatus = QStringLiteral("Ready");
const QString listeningStatus = QStringLiteral("Listening...");
const QString processingStatus = QStringLiteral("Processing...");

// Elapsed monotonic time with two decimals for the log: a start at 10.0 read at 11.234 gives
// "1.23".
QString secondsSince(double start, const platform::Clock& clock)
{
    return QString::asprintf("%.2f", clock.monotonicSeconds() - start);
}

}  // namespace

// The initializers depend on member order: m_feedback copies a factory out of m_services, and
// m_route receives m_feedback, so both must be declared after what they use. The notify callback
// looks up onStateChanged when it is called, so the menu can assign it after construction.
DictationManager::DictationManager(Services services, Engines engines, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_engines(std::move(engines))
    , m_feedback(
          m_services.makeOverlay,
          [this] {
              if (onStateChanged) {
                  onStateChanged();
              }
          },
          [self = QPointer<DictationManager>(this)] {
              if (self) {
                  self->stopDictation();
              }
          })
    , m_route({m_services.settings, m_services.delivery, m_services.languageModel, m_services.translator,
                  m_services.stats, m_services.lastDictation},
          m_feedback, [this] { scheduleReadyAfterDelivery(); })
{
}

DictationManager::~DictationManager() = default;

std::optional<QString> DictationManager::shortcutRegistrationError() const
{
    return m_services.shortcut.registrationError();
}

std::optional<RegisteredShortcut> DictationManager::registeredShortcut() const
{
    return m_services.shortcut.registeredShortcut();
}

std::optional<QString> DictationManager::tryShortcut(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return m_services.shortcut.tryShortcut(keyCode, modifiers);
}

platform::Subscription DictationManager::observeIsDictating(std::function<void(const bool&)> observer)
{
    return m_isDictating.subscribe(std::move(observer));
}

platform::Subscription DictationManager::observeCurrentTranscription(std::function<void(const QString&)> observer)
{
    return m_currentTranscription.subscribe(std::move(observer));
}

platform::Subscription DictationManager::observeStatusText(std::function<void(const QString&)> observer)
{
    return m_feedback.observeStatusText(std::move(observer));
}

// Created on first use and then kept, so the returned reference stays valid as long as the manager
// lives.
ActiveProfileSource& DictationManager::profileMatcher()
{
    if (!m_profileMatcher) {
        m_profileMatcher = m_services.makeProfileMatcher();
    }
    return *m_profileMatcher;
}

DictationOverlay& DictationManager::overlay()
{
    return m_feedback.overlay();
}

STTEngineProtocol* DictationManager::engine(STTEngineType type) const
{
    return m_engines.engine(type);
}

QString DictationManager::aiInstruction(const std::optional<Profile>& profile) const
{
    return m_route.aiInstruction(profile);
}

QCoro::Task<bool> DictationManager::processAndDeliver(QString text, std::optional<Profile> profile, QString output,
    bool realtimeTranslated, bool whisperTranslatedToEnglish)
{
    return m_route.processAndDeliver(
        std::move(text), std::move(profile), std::move(output), realtimeTranslated, whisperTranslatedToEnglish);
}

QString DictationManager::outputLanguageName(const QString& code)
{
    return writtenLanguageName(code);
}

std::optional<QString> DictationManager::overlayLanguageInfo(const std::optional<Profile>& profile)
{
    if (!profile || profile->outputLanguageCode == u"auto") {
        return std::nullopt;
    }
    return QStringLiteral("→ ") + outputLanguageName(profile->outputLanguageCode);
}

void DictationManager::setup()
{
    QPointer<DictationManager> self(this);
    // Wraps a member function in a callable that posts the command with postToMain. The pointer is
    // tested when the posted work runs, so a shortcut pressed just before the manager is destroyed
    // does nothing.
    auto postCommand = [self](void (DictationManager::*command)()) {
        return [self, command] {
            platform::postToMain(nullptr, [self, command] {
                if (self) {
                    (self.data()->*command)();
                }
            });
        };
    };
    m_services.shortcut.registerShortcut(postCommand(&DictationManager::toggleDictation),
        postCommand(&DictationManager::startDictation), postCommand(&DictationManager::stopDictation));

    if (!m_services.delivery.isProcessTrusted()) {
        m_services.delivery.promptForTrust();
    }

    // Subscribed before the pre-load is posted, so a model setting that changes during loading is
    // already being followed.
    m_engines.followModelSettings(m_services.settings);

    // The pre-load runs as its own unit of work after setup, like every other task here.
    platform::postToMain(this, [self] {
        if (self) {
            // The returned task is dropped on purpose: a QCoro task starts at once and keeps
            // running without an owner. The same holds for the other coroutines launched from
            // posted lambdas here.
            self->m_engines.preloadSelectedModel(self->m_services.settings);
        }
    });
}

void DictationManager::scheduleReadyAfterDelivery()
{
    // The id is copied now and compared when the timer fires. If session 3 delivers and session 4
    // starts within the two seconds, 4 differs from 3 and the status is left alone. The dictating
    // flag alone would miss a newer session that had already ended, for example with an error
    // still showing.
    const std::uint64_t sessionAtDelivery = m_lastSessionId;
    m_services.clock.schedule(std::chrono::seconds(2), this, [this, sessionAtDelivery] {
        if (!isDictating() && m_lastSessionId == sessionAtDelivery) {
            setStatus(readyStatus);
            notifyStateChanged();
        }
    });
}

// The middle branch is reached once the engine has returned but its text is still being delivered:
// the dictating flag is already false, yet a new start has to wait for the running stop.
void DictationManager::toggleDictation()
{
    if (isDictating()) {
        stopDictation();
    } else if (m_isStopping) {
        platform::logLine(QStringLiteral("[Murmelink] toggleDictation: ignored — previous stop still finalizing"));
    } else {
        startDictation();
    }
}

void DictationManager::startDictation()
{
    // One session at a time. The stopping flag matters here because runStop clears the dictating
    // flag before it delivers, and a start in that gap would overwrite the session and the target
    // application.
    if (isDictating() || m_isStarting || m_isStopping) {
        return;
    }
    // Stays set until runStart settles. A stop requested in the meantime waits for it instead of
    // stopping an engine that is half started.
    m_isStarting = true;
    m_isDictating.assign(true);
    m_currentTranscription.assign(QString());
    m_services.stats.currentSessionStart = m_services.clock.now();

    // The target is read once at the start and handed to the route, so moving to another
    // application while speaking does not change where the text goes.
    const std::optional<platform::RunningApplication> sessionTargetApp = m_services.delivery.lastTargetApp();
    m_route.setSessionTargetApp(sessionTargetApp);
    if (sessionTargetApp) {
        platform::logLine(QStringLiteral("[Murmelink] Session target frozen: %1 (%2)")
                              .arg(sessionTargetApp->localizedName.value_or(QStringLiteral("?")),
                                  sessionTargetApp->bundleIdentifier.value_or(QStringLiteral("?"))));
    }

    // Matching has to come before reading the active profile, which would otherwise be the one
    // from an earlier match. The profile is then copied, so later matches do not affect this
    // session.
    profileMatcher().matchActiveProfile();
    const std::optional<Profile> profile = profileMatcher().activeProfile();
    const STTEngineType globalEngine = m_services.settings.selectedEngine();
    const EngineChoice choice = chooseEngine(profile, globalEngine);

    platform::logLine(
        QStringLiteral(
            "[Quillorna][engine] profile=%1 override=%2 global=%3 effective=%4 translate=%5 input=%6 output=%7")
            .arg(profile ? profile->name : QStringLiteral("nil"),
                profile && profile->engineOverride ? rawValue(*profile->engineOverride) : QStringLiteral("nil"),
                rawValue(globalEngine), rawValue(choice.effectiveType),
                choice.realtimeTranslate ? QStringLiteral("true") : QStringLiteral("false"), choice.input,
                choice.output));

    // Language hint or translation target are set before the engine starts. A null engine is not
    // handled here; it travels on to runStart, which reports it like any other failed start.
    STTEngineProtocol* chosenEngine = m_engines.configure(choice);
    if (choice.realtimeTranslate) {
        platform::logLine(QStringLiteral("[Murmelink] Profile \"%1\" using gpt-realtime-translate (→ %2)")
                              .arg(profile ? profile->name : QStringLiteral("?"), choice.output));
    }
    if (profile && profile->engineOverride) {
        platform::logLine(QStringLiteral("[Murmelink] Profile \"%1\" overrides engine to %2")
                              .arg(profile->name, logName(*profile->engineOverride)));
    }

    const QString loadingStatus = QStringLiteral("Loading ") + choice.displayName + QStringLiteral("...");
    setStatus(loadingStatus);
    notifyStateChanged();
    overlay().show(loadingStatus, profile ? std::optional(profile->name) : std::nullopt, overlayLanguageInfo(profile));

    // Set for each start, even when another engine was chosen, so the task of an earlier dictation
    // does not carry over.
    m_engines.setWhisperTranslateTask(choice.whisperTranslateTask);

    // Whisper's translate task already writes English.
    const bool whisperTranslatedToEnglish = choice.effectiveType == STTEngineType::whisper && choice.output == u"en"
        && m_engines.hasWhisper() && choice.whisperTranslateTask;
    // Ids are incremented before use, so the first session is 1 and 0 stays free to mean that no
    // session is current.
    m_session = Session {++m_lastSessionId, profile, choice.output, choice.realtimeTranslate,
        whisperTranslatedToEnglish, choice.isCloud, chosenEngine};
    QPointer<DictationManager> self(this);
    platform::postToMain(
        this, [self, session = m_session, chosenEngine, locale = choice.locale, name = choice.displayName] {
            if (self) {
                self->runStart(session, chosenEngine, locale, name);
            }
        });
}

// The parameters are taken by value because they live in the coroutine frame across the await;
// references into the posted lambda could dangle once it returns. All failures are gathered in one
// optional and handled after the try block.
QCoro::Task<> DictationManager::runStart(
    Session session, STTEngineProtocol* chosenEngine, QLocale locale, QString engineName)
{
    QPointer<DictationManager> self(this);
    // An engine that can never transcribe is refused before anything listens, loads or
    // downloads.
    std::optional<QString> failure = chosenEngine ? chosenEngine->transcriptionUnavailableReason() : std::nullopt;
    // A missing engine also enters this block, since it has no reason of its own to give; its "not
    // available" error is set below.
    if (!failure) {
        setStatus(QStringLiteral("Listening (") + engineName + QStringLiteral(")..."));
        notifyStateChanged();
        overlay().update(listeningStatus);
        if (!chosenEngine) {
            failure = EngineSlots::notAvailableError(engineName);
        } else {
            try {
                // Installed before the start is awaited, so a session that ends while still
                // connecting is reported too.
                chosenEngine->setSessionEndHandler(sessionEndHandlerFor(session));
                co_await chosenEngine->startTranscription(locale, resultHandlerFor(session));
            } catch (...) {
                // The current exception exists only inside the handler, so it is turned into text
                // here and shown later, once the manager is known to be alive.
                failure = platform::describeException(
                    std::current_exception(), QStringLiteral("The speech engine could not start."));
            }
        }
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Nothing runs: results that still arrive for this session are ignored.
        m_session.id = 0;
        // Must be false before startSettled is emitted: a stop waiting for that signal reads this
        // flag to learn that the start failed.
        m_isDictating.assign(false);
        const QString errorStatus = QStringLiteral("Error: ") + *failure;
        setStatus(errorStatus);
        notifyStateChanged();
        m_feedback.finishOverlay(errorStatus, OverlayPhase::error, 2.5);
    } else {
        // While the user speaks, not between the final text and the paste.
        platform::postToMain(this, [self] {
            // Checked again because the dictation may have ended between posting and running, and
            // the clipboard is then no longer of interest.
            if (self && self->isDictating()) {
                self->m_services.delivery.rememberClipboard();
            }
        });
    }
    // Cleared before the signal, since a directly connected receiver or a resumed runStop can run
    // inside the emit and must not see a start still in progress.
    m_isStarting = false;
    emit startSettled();
}

TranscriptionResultHandler DictationManager::resultHandlerFor(const Session& session)
{
    QPointer<DictationManager> self(this);
    // The manager pointer is tested only in the queued call on the main thread, where the manager
    // lives; on the engine's thread it could be destroyed between test and use. A queued
    // connection also defers calls made on the main thread, so an engine cannot re-enter the
    // manager from within its own start or stop.
    return [self, session](const QString& text, bool isFinal) {
        // Engines call from any thread; state changes only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, session, text, isFinal] {
                if (self) {
                    self->handleResult(session, text, isFinal);
                }
            },
            Qt::QueuedConnection);
    };
}

SessionEndHandler DictationManager::sessionEndHandlerFor(const Session& session)
{
    QPointer<DictationManager> self(this);
    return [self, session](const QString& reason) {
        platform::postToMain(nullptr, [self, session, reason] {
            if (self) {
                self->handleSessionEnded(session, reason);
            }
        });
    };
}

void DictationManager::handleSessionEnded(const Session& session, const QString& reason)
{
    // The dictation stays on: the user's stop still delivers the text heard so far.
    if (session.id != m_session.id || !isDictating() || m_isStopping) {
        return;
    }
    const QString errorStatus = QStringLiteral("Error: ") + reason;
    setStatus(errorStatus);
    overlay().update(errorStatus);
    notifyStateChanged();
}

QCoro::Task<> DictationManager::handleResult(Session session, QString text, bool isFinal)
{
    // Results of an earlier, failed or finished dictation change nothing.
    if (session.id != m_session.id || (!isDictating() && !m_isStopping)) {
        co_return;
    }
    // Stored before the next check, because runStop falls back on this text when the engine
    // returns none and nothing had been heard at the moment of the stop.
    m_currentTranscription.assign(text);
    // While a stop or a local engine's own final delivery is under way, only the text is
    // kept: that sequence alone delivers.
    if (!isDictating() || m_isStopping || m_isAutoFinishing) {
        co_return;
    }
    // The final flag is ignored for cloud engines: each result only refreshes the card, and
    // delivery happens when the user stops.
    if (session.isCloud) {
        setStatus(listeningStatus);
        overlay().update(listeningStatus);
        overlay().setTranscriptionText(text);
        notifyStateChanged();
        co_return;
    }

    const QString status = isFinal ? processingStatus : listeningStatus;
    setStatus(status);
    notifyStateChanged();
    overlay().update(status);
    if (!isFinal) {
        overlay().setTranscriptionText(text);
        co_return;
    }

    QPointer<DictationManager> self(this);
    // While the delivery is suspended, this flag makes stopDictation return at once and keeps
    // further results from starting a second delivery.
    m_isAutoFinishing = true;
    const bool delivered = co_await processAndDeliver(
        text, session.profile, session.output, session.realtimeTranslate, session.whisperTranslatedToEnglish);
    if (!self) {
        co_return;
    }
    m_isAutoFinishing = false;
    m_isDictating.assign(false);
    m_currentTranscription.assign(QString());
    // After a delivery the outcome status is left for the delayed return to "Ready". If nothing
    // was delivered no such timer can be relied on, so the status is reset here.
    if (!delivered) {
        setStatus(readyStatus);
    }
    notifyStateChanged();
}

void DictationManager::stopDictation()
{
    if (m_isStopping || m_isAutoFinishing) {
        // The running stop or delivery shows the outcome when it has one.
        return;
    }
    if (!isDictating()) {
        // Closes an overlay that is still showing after the dictation ended.
        m_feedback.closeOverlayWithLastOutcome();
        return;
    }
    m_isStopping = true;
    setStatus(QStringLiteral("Stopping..."));
    notifyStateChanged();
    overlay().update(processingStatus);

    // Text and session are captured at the moment of the stop, so the posted work does not depend
    // on results that arrive before it runs.
    const QString textAtStop = currentTranscription();
    const Session session = m_session;
    STTEngineProtocol* engineToStop = session.engine;

    QPointer<DictationManager> self(this);
    platform::postToMain(this, [self, session, engineToStop, textAtStop] {
        if (self) {
            self->runStop(session, engineToStop, textAtStop);
        }
    });
}

// Finishes in a fixed order: wait for a pending start, stop the engine, clear the dictating flag,
// deliver, then clear the stopping flag. The exits that leave the manager alive clear the stopping
// flag; without that, further starts would be refused.
QCoro::Task<> DictationManager::runStop(Session session, STTEngineProtocol* engineToStop, QString textAtStop)
{
    QPointer<DictationManager> self(this);
    if (m_isStarting) {
        // Stopping an engine whose start is still running could leave its capture or
        // connection behind; wait until the start has settled.
        co_await qCoro(this, &DictationManager::startSettled);
        if (!self) {
            co_return;
        }
    }
    if (!isDictating()) {
        // The start failed: nothing runs, and the status keeps its error.
        m_isStopping = false;
        notifyStateChanged();
        co_return;
    }

    platform::Clock& clock = m_services.clock;
    platform::logLine(QStringLiteral("[Murmelink][stop] T0 awaiting engine.stopTranscription()"));
    const double t0 = clock.monotonicSeconds();

    std::optional<QString> result;
    if (engineToStop) {
        try {
            result = co_await engineToStop->stopTranscription();
        } catch (...) {
            // Stops never throw; one that does must not leave the manager stopping for
            // good. The text reported so far is delivered instead.
            result.reset();
        }
        if (!self) {
            co_return;
        }
    }
    // A missing result is logged with length 0, just like an empty one.
    platform::logLine(QStringLiteral("[Murmelink][stop] T1 engine returned (+%1s, finalLen=%2)")
                          .arg(secondsSince(t0, clock))
                          .arg(result ? graphemeCount(*result) : 0));
    // Listening is over, but the stopping flag stays set, so new starts are still refused and late
    // results are stored without being delivered.
    m_isDictating.assign(false);
    notifyStateChanged();

    QString finalText;
    // The engine's answer wins, even an empty one. Without an answer the text captured at the stop
    // is used, and then whatever arrived since: with no answer and nothing at the stop, a late
    // "hello" is what gets delivered.
    if (result) {
        finalText = *result;
    } else if (!textAtStop.isEmpty()) {
        finalText = textAtStop;
    } else {
        finalText = currentTranscription();
    }

    if (finalText.isEmpty()) {
        platform::logLine(QStringLiteral("[Murmelink][stop] T2 nothing to deliver — hiding overlay"));
        m_feedback.finishOverlay(QStringLiteral("No speech detected"), OverlayPhase::processing, 1.0);
        // No session is recorded on this path, so the start time set by startDictation is removed.
        m_services.stats.currentSessionStart.reset();
    } else {
        platform::logLine(
            QStringLiteral("[Murmelink][stop] T2 entering processAndDeliver (len=%1)").arg(graphemeCount(finalText)));
        // The returned flag is not needed: delivered or not, the status goes back to "Ready"
        // below.
        co_await processAndDeliver(
            finalText, session.profile, session.output, session.realtimeTranslate, session.whisperTranslatedToEnglish);
        if (!self) {
            co_return;
        }
        platform::logLine(
            QStringLiteral("[Murmelink][stop] T3 processAndDeliver returned (+%1s)").arg(secondsSince(t0, clock)));
    }
    m_isStopping = false;
    m_currentTranscription.assign(QString());
    setStatus(readyStatus);
    notifyStateChanged();
    platform::logLine(QStringLiteral("[Murmelink][stop] T4 state reset complete (+%1s)").arg(secondsSince(t0, clock)));
}

}  // namespace quillorna
