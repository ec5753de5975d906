#include "engines/CloudStreamingSession.h"

#include "pipeline/AudioCaptureService.h"
#include "platform/Clock.h"
#include "platform/KeyStore.h"
#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "settings/AppSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <coroutine>

namespace quillorna {
namespace {

// Resumes its task on a later turn of the main thread, so that whoever wakes it (a message
// handler, a timer) never runs the rest of the task inside its own call.
struct Resumption {
    std::coroutine_handle<> waiter;

    void resume()
    {
        if (auto awaiting = std::exchange(waiter, {})) {
            platform::postToMain(nullptr, [awaiting] { awaiting.resume(); });
        }
    }
};

struct ResumptionAwaiter {
    std::shared_ptr<Resumption> resumption;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) { resumption->waiter = awaiting; }
    void await_resume() const noexcept { }
};

// A capture start under way, racing the key read and, when the start has one, a time limit.
struct CaptureRace {
    Resumption resumption;
    bool captureEnded = false;
    bool timedOut = false;
    std::exception_ptr captureError;
};

QCoro::Task<> runRacingCapture(QCoro::Task<> capture, std::shared_ptr<CaptureRace> race)
{
    try {
        co_await std::move(capture);
    } catch (...) {
        race->captureError = std::current_exception();
    }
    race->captureEnded = true;
    race->resumption.resume();
}

struct CaptureRaceAwaiter {
    std::shared_ptr<CaptureRace> race;

    bool await_ready() const noexcept { return race->captureEnded; }
    void await_suspend(std::coroutine_handle<> awaiting) { race->resumption.waiter = awaiting; }
    void await_resume() const noexcept { }
};

// What `throwing` throws.
std::exception_ptr thrownBy(const std::function<void()>& throwing)
{
    try {
        throwing();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

struct CloudStreamingSession::Wait : Resumption {
};

CloudStreamingSession::CloudStreamingSession(Services services, Parameters parameters,
    StreamingAudioCapture::AudioFraming frameAudio, MessageHandler onMessage, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_parameters(std::move(parameters))
    , m_onMessage(std::move(onMessage))
{
    StreamingAudioCapture::Parameters captureParameters {m_parameters.tag, m_parameters.processingQueueLabel,
        m_parameters.converterLogPrefix,
        platform::AudioFormat {m_parameters.targetSampleRate, 1, platform::AudioSampleType::int16},
        m_parameters.tapBufferFrames, m_parameters.conversionErrorLogPrefix};
    m_capture = std::make_unique<StreamingAudioCapture>(m_services.capture, std::move(captureParameters),
        std::move(frameAudio), [this](StreamingMessage message) { holdOrSend(std::move(message)); });
    if (!m_parameters.captureRunningLogLine.isEmpty()) {
        m_capture->setStepObserver(
            [line = m_parameters.captureRunningLogLine](CaptureStep step, const platform::AudioFormat&) {
                if (step == CaptureStep::running) {
                    platform::logLine(line);
                }
            });
    }
}

CloudStreamingSession::Services CloudStreamingSession::Services::ofThisSystem()
{
    return {AudioCaptureService::shared(), AppSettings::shared(), platform::KeyStore::shared(),
        platform::Clock::system(), ServiceEndpoints::standard()};
}

CloudStreamingSession::~CloudStreamingSession()
{
    tearDown();
}

void CloudStreamingSession::begin(TranscriptionResultHandler onResult)
{
    m_onResult = std::move(onResult);
    m_onSessionEnded = m_nextSessionEndHandler;
    m_isTranscribing = true;
    m_capture->setForwarding(true);
    m_isHoldingAudio = true;
    m_heldAudio.clear();
    m_hasDroppedHeldAudio = false;
    m_isStopping = false;
    m_hasCompletionArrived = false;
    m_hasConnectionEnded = false;
    m_serviceEndReason.reset();
}

void CloudStreamingSession::connect(const QNetworkRequest& request, const QString& serviceName)
{
    const QString service = serviceName.isEmpty() ? m_parameters.serviceName : serviceName;
    m_socket = new StreamingSocket(
        request, m_services.clock, handshakeTimeout,
        [this](const QString& text) {
            if (m_isTranscribing) {
                handleText(text);
            }
        },
        [this, service](const QString& cause) { onConnectionEnded(cause, service); }, this);
}

void CloudStreamingSession::handleText(const QString& text)
{
    // Anything but a JSON object with a string type is no message of the service's.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue type = message.value(m_parameters.typeField);
    if (type.isString()) {
        m_onMessage(message, type.toString());
    }
}

QCoro::Task<> CloudStreamingSession::open(TranscriptionResultHandler onResult, std::function<void()> cleanup,
    KeyRead readKey, KeyedConnection openConnection, std::optional<CaptureStartLimit> captureLimit)
{
    QPointer<CloudStreamingSession> self(this);
    cleanup();
    // This system asks no permission for the microphone.
    begin(std::move(onResult));
    const std::uint64_t session = m_session;

    // The microphone starts at once: the user speaks as soon as the dictation shows that it
    // listens, while the keyring may take up to its answer time to give the key. What it
    // hears meanwhile is held for the connection.
    platform::Cancellation cancellation;
    auto race = std::make_shared<CaptureRace>();
    runRacingCapture(m_capture->start(cancellation), race);
    platform::ScheduledWork timer;
    if (captureLimit) {
        timer = m_services.clock.schedule(captureLimit->bound, nullptr, [race, cancellation]() mutable {
            if (!race->captureEnded) {
                race->timedOut = true;
                cancellation.cancel();
            }
        });
    }

    std::exception_ptr failure;
    try {
        const QString key = co_await std::move(readKey);
        if (!self) {
            co_return;
        }
        if (session != m_session) {
            // Ended while the key was read, by a newer start or the engine's teardown.
            throw platform::CancelledError();
        }
        // A microphone that has already failed needs no connection.
        if (!race->timedOut && !race->captureError) {
            openConnection(key);
            releaseHeldAudio();
        }
    } catch (...) {
        failure = std::current_exception();
        cancellation.cancel();
    }
    // The capture start is awaited also when it lost: nothing of it runs on after this start.
    CaptureRaceAwaiter ended {race};
    co_await ended;
    timer.cancel();
    if (!self) {
        co_return;
    }
    if (!failure && race->timedOut) {
        failure = thrownBy(captureLimit->throwTimeout);
    }
    if (!failure) {
        failure = race->captureError;
    }
    if (!failure && m_serviceEndReason) {
        // The service ended the session while the start was under way.
        failure = std::make_exception_ptr(platform::LocalizedError(*m_serviceEndReason));
    }
    if (failure) {
        // A failed start leaves nothing open: no socket, no microphone, no callback, and
        // nothing it heard is sent. A newer start's session is not this start's to end.
        if (session == m_session) {
            cleanup();
        }
        std::rethrow_exception(failure);
    }
}

void CloudStreamingSession::holdOrSend(StreamingMessage message)
{
    if (!m_isHoldingAudio) {
        send(std::move(message));
        return;
    }
    if (m_heldAudio.size() < heldAudioLimit) {
        m_heldAudio.push_back(std::move(message));
    } else if (!std::exchange(m_hasDroppedHeldAudio, true)) {
        platform::logLine(QStringLiteral("[Quillorna][") + m_parameters.tag
            + QStringLiteral("] The connection is not open yet; later audio is dropped until it is"));
    }
}

void CloudStreamingSession::releaseHeldAudio()
{
    m_isHoldingAudio = false;
    for (StreamingMessage& message : std::exchange(m_heldAudio, {})) {
        send(std::move(message));
    }
}

void CloudStreamingSession::postResult(const QString& text, bool isFinal)
{
    const std::uint64_t session = m_session;
    platform::postToMain(this, [this, session, text, isFinal] {
        if (session == m_session && m_onResult) {
            m_onResult(text, isFinal);
        }
    });
}

void CloudStreamingSession::markCompletion()
{
    m_hasCompletionArrived = true;
    wakeWait();
}

QCoro::Task<> CloudStreamingSession::finishAudio()
{
    m_isStopping = true;
    m_capture->stop();
    m_hasCompletionArrived = false;
    co_await m_capture->drain();
}

void CloudStreamingSession::send(StreamingMessage message)
{
    if (m_socket && !m_socket->send(std::move(message)) && !m_parameters.sendErrorLogPrefix.isEmpty()) {
        platform::logLine(m_parameters.sendErrorLogPrefix + m_socket->endCause());
    }
}

QCoro::Task<> CloudStreamingSession::waitForCompletion(std::chrono::milliseconds bound)
{
    if (m_hasCompletionArrived || m_hasConnectionEnded) {
        co_return;
    }
    auto wait = std::make_shared<Wait>();
    m_wait = wait;
    platform::ScheduledWork timer = m_services.clock.schedule(bound, nullptr, [wait] { wait->resume(); });
    ResumptionAwaiter woken {wait};
    co_await woken;
    timer.cancel();
}

void CloudStreamingSession::wakeWait()
{
    if (auto wait = std::exchange(m_wait, nullptr)) {
        wait->resume();
    }
}

void CloudStreamingSession::onConnectionEnded(const QString& cause, const QString& serviceName)
{
    if (!m_isTranscribing) {
        return;
    }
    if (!m_parameters.receiveErrorLogPrefix.isEmpty()) {
        platform::logLine(m_parameters.receiveErrorLogPrefix + cause);
    }
    const QString reason = serviceName + QLatin1Char(' ') + cause + QLatin1Char('.');
    m_hasConnectionEnded = true;
    if (m_isStopping) {
        // Services close the connection once they answered the stop; no more text can come.
        m_isTranscribing = false;
        wakeWait();
        return;
    }
    platform::logLine(QStringLiteral("[Quillorna][") + m_parameters.tag
        + QStringLiteral("] Session ended by the service: ") + reason);
    endByService(reason);
}

void CloudStreamingSession::endByService(const QString& reason)
{
    if (!m_isTranscribing) {
        return;
    }
    m_isTranscribing = false;
    m_capture->setForwarding(false);
    // The microphone goes off now, not at the next start.
    m_capture->stop();
    if (m_socket) {
        m_socket->close();
    }
    m_serviceEndReason = reason;
    if (!m_isStopping && m_onSessionEnded) {
        m_onSessionEnded(reason);
    }
    wakeWait();
}

void CloudStreamingSession::tearDown()
{
    m_isTranscribing = false;
    m_capture->endStream();
    m_isHoldingAudio = false;
    m_heldAudio.clear();
    if (m_socket) {
        m_socket->close();
        // Not deleted in place: the teardown may run inside one of the socket's own signals.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_isStopping = false;
    m_hasCompletionArrived = false;
    m_hasConnectionEnded = false;
    m_serviceEndReason.reset();
    m_onResult = nullptr;
    m_onSessionEnded = nullptr;
    ++m_session;
    wakeWait();
}

}  // namespace quillorna
