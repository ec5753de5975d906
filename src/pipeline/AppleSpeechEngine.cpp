#include "pipeline/AppleSpeechEngine.h"

#include "pipeline/AudioCaptureService.h"
#include "platform/AudioEngine.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SpeechRecognition.h"

#include <QPointer>

#include <atomic>
#include <mutex>

namespace quillorna {
namespace {

using namespace std::chrono_literals;

// How long a stop waits for the recognizer's final result after the audio ended.
constexpr auto finalResultWait = 1500ms;

const QString logPrefix = QStringLiteral("[Quillorna][apple-speech] ");

}  // namespace

// What the tap (capture thread) and the reconfiguration actions (reconfiguration queue)
// share with the engine. They hold it weakly: once the engine is gone, they do nothing.
struct AppleSpeechEngine::CaptureLink {
    std::atomic<bool> isTranscribing {false};
    // Read on the main thread only; false once the engine is being destroyed.
    bool isEngineAlive = true;
    std::mutex mutex;
    std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> request;

    std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> currentRequest()
    {
        std::lock_guard lock(mutex);
        return request;
    }
    void setRequest(std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> next)
    {
        std::lock_guard lock(mutex);
        request = std::move(next);
    }
};

// Suspends a stop until resolveFinalResult() resumes it.
struct AppleSpeechEngine::FinalResultWait {
    AppleSpeechEngine& engine;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) { engine.m_finalResultContinuation = awaiting; }
    void await_resume() const noexcept { }
};

platform::AudioEngine::TapBlock AppleSpeechEngine::tapFeeding(
    std::weak_ptr<CaptureLink> link, std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> request)
{
    return [link = std::move(link), request = std::move(request)](const platform::AudioBuffer& buffer) {
        const auto alive = link.lock();
        if (alive && alive->isTranscribing) {
            // The recognizer converts whatever format the input has.
            request->append(buffer);
        }
    };
}

AppleSpeechEngine::AppleSpeechEngine(
    AudioCaptureService& capture, platform::SpeechRecognition& speech, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_capture(capture)
    , m_speech(speech)
    , m_clock(clock)
    , m_link(std::make_shared<CaptureLink>())
{
}

AppleSpeechEngine::~AppleSpeechEngine()
{
    m_link->isEngineAlive = false;
    m_link->isTranscribing = false;
    m_configChangeObserver.cancel();
    stopAudioEngine();
}

std::unique_ptr<AppleSpeechEngine> AppleSpeechEngine::create()
{
    return std::make_unique<AppleSpeechEngine>(
        AudioCaptureService::shared(), platform::SpeechRecognition::system(), platform::Clock::system());
}

bool AppleSpeechEngine::isTranscribing() const
{
    return m_link->isTranscribing;
}

std::shared_ptr<platform::SpeechRecognizer> AppleSpeechEngine::availableRecognizer(const QLocale& locale) const
{
    std::shared_ptr<platform::SpeechRecognizer> recognizer = m_speech.makeRecognizer(locale);
    if (!recognizer) {
        recognizer = m_speech.makeDefaultRecognizer();
    }
    if (!recognizer || !recognizer->isAvailable()) {
        return nullptr;
    }
    return recognizer;
}

QCoro::Task<> AppleSpeechEngine::preloadModel(QLocale locale)
{
    const std::shared_ptr<platform::SpeechRecognizer> recognizer = availableRecognizer(locale);
    if (!recognizer || !co_await recognizer->loadModel()) {
        throw SpeechError(SpeechError::Kind::recognizerUnavailable);
    }
}

QCoro::Task<> AppleSpeechEngine::startTranscription(QLocale locale, TranscriptionResultHandler onResult)
{
    QPointer<AppleSpeechEngine> self(this);
    const platform::SpeechAuthorizationStatus status = co_await m_speech.requestAuthorization();
    if (!self) {
        co_return;
    }
    if (status != platform::SpeechAuthorizationStatus::authorized) {
        throw SpeechError(SpeechError::Kind::notAuthorized);
    }
    m_recognizer = availableRecognizer(locale);
    if (!m_recognizer) {
        throw SpeechError(SpeechError::Kind::recognizerUnavailable);
    }

    // Whatever an earlier session left (a capture that failed to start, a recognition the
    // recognizer ended by itself) is let go first, so nothing of it can act on this one.
    releaseSession();
    auto request = std::make_shared<platform::SpeechAudioBufferRecognitionRequest>();
    request->shouldReportPartialResults = true;
    if (m_recognizer->supportsOnDeviceRecognition()) {
        request->requiresOnDeviceRecognition = true;
    }
    m_recognitionRequest = request;
    m_link->setRequest(request);
    m_link->isTranscribing = true;
    m_hasResolvedFinal = false;
    m_lastTranscriptText.clear();
    m_isRestartingCapture = false;
    const std::uint64_t session = m_session;

    try {
        co_await startAudioCapture();
    } catch (...) {
        // Nothing listens any more: a later device change must not bring the microphone back.
        m_link->isTranscribing = false;
        throw;
    }
    if (!self) {
        co_return;
    }

    std::weak_ptr<CaptureLink> link = m_link;
    m_recognitionTask = m_recognizer->recognitionTask(request,
        [this, link, session, onResult = std::move(onResult)](
            const std::optional<platform::SpeechRecognitionResult>& result, const std::optional<QString>& error) {
            const auto alive = link.lock();
            if (alive && alive->isEngineAlive) {
                handleRecognitionResult(session, onResult, result, error);
            }
        });
}

QCoro::Task<> AppleSpeechEngine::startAudioCapture()
{
    const auto request = m_recognitionRequest;
    if (!request) {
        throw SpeechError(SpeechError::Kind::recognizerUnavailable);
    }
    QPointer<AppleSpeechEngine> self(this);
    const std::uint64_t captureNumber = ++m_captureNumber;

    std::shared_ptr<platform::AudioEngine> engine = m_capture.makeEngine();
    m_capture.configureSharedMicrophone(*engine);
    engine->removeTap();
    engine->installTap(tapBufferFrames, tapFeeding(m_link, request));

    std::weak_ptr<CaptureLink> link = m_link;
    CaptureActions actions;
    actions.isActive = [link] {
        const auto alive = link.lock();
        return alive && alive->isTranscribing.load();
    };
    actions.reinstall = [link](platform::AudioEngine& audioEngine) {
        const auto alive = link.lock();
        if (!alive) {
            return;
        }
        if (auto current = alive->currentRequest()) {
            audioEngine.installTap(tapBufferFrames, tapFeeding(alive, std::move(current)));
        }
    };
    actions.onFatal = [this, link] {
        // The rebuild runs on the main thread, where every other change of the capture happens.
        platform::postToMain(nullptr, [this, link] {
            const auto alive = link.lock();
            if (alive && alive->isEngineAlive) {
                restartCapture();
            }
        });
    };
    m_configChangeObserver = m_capture.observeConfigurationChanges(engine, tag, std::move(actions));

    try {
        co_await m_capture.startAudioEngineWithRetries(engine, AudioCaptureService::startAttempts);
    } catch (...) {
        if (self && captureNumber == m_captureNumber) {
            // The failed engine keeps no tap and no observer that could start it again.
            m_configChangeObserver.cancel();
        }
        engine->removeTap();
        throw;
    }
    if (!self || captureNumber != m_captureNumber) {
        // Stopped, or replaced, while this start was under way: its microphone goes off.
        engine->stop();
        engine->removeTap();
        co_return;
    }
    m_audioEngine = engine;
}

void AppleSpeechEngine::handleRecognitionResult(std::uint64_t session, const TranscriptionResultHandler& onResult,
    const std::optional<platform::SpeechRecognitionResult>& result, const std::optional<QString>& error)
{
    // A recognition that was released (its session stopped) changes nothing of a later one.
    if (session != m_session) {
        return;
    }
    if (result) {
        m_lastTranscriptText = result->formattedString;
        onResult(result->formattedString, result->isFinal);
        if (result->isFinal) {
            resolveFinalResult();
        }
        if (!error && !result->isFinal) {
            return;
        }
    } else if (!error) {
        return;
    }
    // The recognizer is done (final result or error): capture ends, the text stays for the stop.
    m_link->isTranscribing = false;
    stopAudioEngine();
    resolveFinalResult();
}

void AppleSpeechEngine::resolveFinalResult()
{
    if (m_hasResolvedFinal) {
        return;
    }
    m_hasResolvedFinal = true;
    if (auto waiting = std::exchange(m_finalResultContinuation, {})) {
        // Resumed on a later turn, so the stop never runs inside the result handler.
        platform::postToMain(nullptr, [waiting] { waiting.resume(); });
    }
}

QCoro::Task<std::optional<QString>> AppleSpeechEngine::stopTranscription()
{
    QPointer<AppleSpeechEngine> self(this);
    m_link->isTranscribing = false;
    if (m_recognitionRequest) {
        m_recognitionRequest->endAudio();
    }
    if (!m_hasResolvedFinal) {
        // The timer belongs to this session's stop: a later session must not be ended by it.
        const std::uint64_t session = m_session;
        m_clock.schedule(finalResultWait, this, [this, session] {
            if (session == m_session) {
                resolveFinalResult();
            }
        });
        FinalResultWait wait {*this};
        co_await wait;
        if (!self) {
            co_return std::nullopt;
        }
    }
    const QString text = m_lastTranscriptText.trimmed();
    releaseSession();
    if (text.isEmpty()) {
        co_return std::nullopt;
    }
    co_return text;
}

void AppleSpeechEngine::stopAudioEngine()
{
    if (m_audioEngine) {
        m_audioEngine->stop();
        m_audioEngine->removeTap();
    }
}

void AppleSpeechEngine::releaseSession()
{
    m_configChangeObserver.cancel();
    stopAudioEngine();
    m_recognitionRequest.reset();
    m_link->setRequest(nullptr);
    // Released, not cancelled: the recognizer may still answer, and the session number
    // makes sure nobody listens.
    m_recognitionTask.reset();
    m_audioEngine.reset();
    m_lastTranscriptText.clear();
    m_isRestartingCapture = false;
    ++m_session;
    ++m_captureNumber;
}

QCoro::Task<> AppleSpeechEngine::restartCapture()
{
    QPointer<AppleSpeechEngine> self(this);
    platform::logLine(logPrefix + QStringLiteral("restartCapture enter"));
    if (!m_link->isTranscribing) {
        platform::logLine(logPrefix + QStringLiteral("restartCapture skipped because capture is inactive"));
        co_return;
    }
    if (m_isRestartingCapture) {
        platform::logLine(logPrefix + QStringLiteral("restartCapture already in progress"));
        co_return;
    }
    if (!m_recognitionRequest) {
        platform::logLine(logPrefix + QStringLiteral("restartCapture skipped because recognition request is missing"));
        co_return;
    }
    m_isRestartingCapture = true;
    m_configChangeObserver.cancel();
    if (m_audioEngine) {
        m_audioEngine->removeTap();
        m_audioEngine->stop();
        m_audioEngine.reset();
    }
    // The recognition goes on: the new tap feeds the same request.
    std::optional<QString> failure;
    try {
        co_await startAudioCapture();
    } catch (...) {
        failure = platform::describeException(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        platform::logLine(logPrefix + QStringLiteral("restartCapture failed: ") + *failure);
    }
    m_isRestartingCapture = false;
    platform::logLine(logPrefix + QStringLiteral("restartCapture exit"));
}

}  // namespace quillorna
