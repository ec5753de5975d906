#pragma once

#include "platform/AudioBuffer.h"

#include <QLocale>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

enum class SpeechAuthorizationStatus { notDetermined, denied, restricted, authorized };

// The audio of one recognition, fed by the capture's tap on its own thread and read by the
// recognizer on another. Buffers may come in any format; the recognizer converts them.
class SpeechAudioBufferRecognitionRequest
{
public:
    bool shouldReportPartialResults = false;
    bool requiresOnDeviceRecognition = false;

    // Both may be called from any thread.
    void append(const AudioBuffer& buffer);
    // No more audio follows; the recognizer finishes with what it has.
    void endAudio();

    bool isAudioEnded() const;
    int appendedBufferCount() const;
    // Whether the recognizer is done with the audio appended so far: it took all of it, or
    // all but less than the batch it waits for, and waits for more.
    bool isRecognizerWaitingForAudio() const;

    // For the recognizer: waits until at least `batch` of audio is there, or the audio
    // ended, and takes all of it. A microphone keeps delivering, so a batch always fills;
    // the recognizer wakes once per batch, not once per buffer. False once the audio ended
    // and everything was taken, or when `stopWaiting` was called.
    bool takeAudio(std::deque<AudioBuffer>& into, std::chrono::milliseconds batch = {});
    // Wakes a recognizer waiting in takeAudio() for good, as when its task is cancelled.
    void stopWaiting();
    // Called (outside the request's lock) after each append and after endAudio.
    void setOnChange(std::function<void()> onChange);

private:
    // Whether the pending audio makes the batch the recognizer asked for (under the lock).
    bool isBatchReady() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<AudioBuffer> m_pending;
    // The length of the pending audio, and the length the waiting recognizer asked for.
    double m_pendingSeconds = 0;
    double m_batchSeconds = 0;
    std::function<void()> m_onChange;
    int m_appended = 0;
    bool m_ended = false;
    bool m_stopWaiting = false;
    bool m_recognizerWaits = false;
};

struct SpeechRecognitionResult {
    // The whole text recognized so far.
    QString formattedString;
    bool isFinal = false;
};

// Called on the main thread with a result, an error description, or both.
using SpeechRecognitionResultHandler
    = std::function<void(const std::optional<SpeechRecognitionResult>& result, const std::optional<QString>& error)>;

// A running recognition. Destroying it releases it: its handler is not called any more.
class SpeechRecognitionTask
{
public:
    virtual ~SpeechRecognitionTask() = default;
};

// A recognizer for one language.
class SpeechRecognizer
{
public:
    virtual ~SpeechRecognizer() = default;

    virtual QLocale locale() const = 0;
    // Whether it can recognize right now (its model is in place).
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;

    // Loads what recognizing needs (a model), so that the first recognition starts at once;
    // false when it cannot be loaded. Recognizers with nothing to load answer at once.
    virtual QCoro::Task<bool> loadModel() { co_return isAvailable(); }

    // Starts recognizing the request's audio; results go to `handler` on the main thread.
    virtual std::unique_ptr<SpeechRecognitionTask> recognitionTask(
        std::shared_ptr<SpeechAudioBufferRecognitionRequest> request, SpeechRecognitionResultHandler handler)
        = 0;
};

// The system's speech recognition service.
class SpeechRecognition
{
public:
    virtual ~SpeechRecognition() = default;

    // Asks the user, where the system has such a permission, and answers the status.
    virtual QCoro::Task<SpeechAuthorizationStatus> requestAuthorization() = 0;
    // A recognizer for the locale's language, or nothing when the system has none for it.
    virtual std::shared_ptr<SpeechRecognizer> makeRecognizer(const QLocale& locale) = 0;
    // A recognizer for the user's default language, or nothing when the system has none.
    virtual std::shared_ptr<SpeechRecognizer> makeDefaultRecognizer() = 0;

    // The process-wide recognition service of this system.
    static SpeechRecognition& system();
};

}  // namespace platform
