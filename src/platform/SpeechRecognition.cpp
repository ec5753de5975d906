/*
 * Passes audio from a producer to a waiting recognizer under one mutex. append() and endAudio()
 * fill and close the input, while takeAudio() sleeps until a batch has gathered, the audio ended
 * or stopWaiting() was called. The change callback is copied under the lock and called after its
 * release, so it can query the request without deadlocking.
 */
#include "platform/SpeechRecognition.h"

namespace platform {

void SpeechAudioBufferRecognitionRequest::append(const AudioBuffer& buffer)
{
    std::function<void()> onChange;
    bool wakesRecognizer = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) {
            return;
        }
        m_pending.push_back(buffer);
        // A buffer without a valid format is still queued but adds no length towards the batch.
        if (buffer.format().isValid()) {
            m_pendingSeconds += double(buffer.frameLength()) / buffer.format().sampleRate;
        }
        ++m_appended;
        onChange = m_onChange;
        // For a 100 ms batch fed 40 ms buffers, the first two appends wake nobody; the third
        // reaches 120 ms and does.
        wakesRecognizer = m_recognizerWaits && isBatchReady();
    }
    if (wakesRecognizer) {
        m_changed.notify_all();
    }
    if (onChange) {
        onChange();
    }
}

void SpeechAudioBufferRecognitionRequest::endAudio()
{
    std::function<void()> onChange;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) {
            return;
        }
        m_ended = true;
        onChange = m_onChange;
    }
    m_changed.notify_all();
    if (onChange) {
        onChange();
    }
}

bool SpeechAudioBufferRecognitionRequest::isAudioEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

int SpeechAudioBufferRecognitionRequest::appendedBufferCount() const
{
    std::lock_guard lock(m_mutex);
    return m_appended;
}

bool SpeechAudioBufferRecognitionRequest::isRecognizerWaitingForAudio() const
{
    std::lock_guard lock(m_mutex);
    return m_recognizerWaits && !isBatchReady() && !m_ended;
}

bool SpeechAudioBufferRecognitionRequest::isBatchReady() const
{
    // With the default batch of zero, the first pending buffer is enough.
    return !m_pending.empty() && m_pendingSeconds >= m_batchSeconds;
}

bool SpeechAudioBufferRecognitionRequest::takeAudio(std::deque<AudioBuffer>& into, std::chrono::milliseconds batch)
{
    std::unique_lock lock(m_mutex);
    m_recognizerWaits = true;
    m_batchSeconds = std::chrono::duration<double>(batch).count();
    m_changed.wait(lock, [this] { return m_stopWaiting || m_ended || isBatchReady(); });
    m_recognizerWaits = false;
    // Stopping wins over pending audio, and the flag stays set, so later calls return false too.
    if (m_stopWaiting) {
        return false;
    }
    // Empty here means the audio ended; a remainder shorter than the batch is still delivered
    // first.
    if (m_pending.empty()) {
        return false;
    }
    for (auto& buffer : m_pending) {
        into.push_back(std::move(buffer));
    }
    m_pending.clear();
    m_pendingSeconds = 0;
    return true;
}

void SpeechAudioBufferRecognitionRequest::stopWaiting()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopWaiting = true;
    }
    m_changed.notify_all();
}

void SpeechAudioBufferRecognitionRequest::setOnChange(std::function<void()> onChange)
{
    std::lock_guard lock(m_mutex);
    m_onChange = std::move(onChange);
}

}  // namespace platform
