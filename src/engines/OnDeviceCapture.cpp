/*
 * Records one dictation at a time into a shared sample buffer and hands copies of it to a periodic
 * preview. The microphone's callbacks convert and append the audio, while the main thread starts,
 * ends and empties the capture. Both sides meet in the link, whose atomic flag decides whether a
 * buffer is kept. beginDictation() has to come before startCapture(), since buffers are dropped
 * while the flag is off.
 */
#include "engines/OnDeviceCapture.h"

#include "engines/SpeechRateConverter.h"
#include "platform/Clock.h"

#include <QPointer>

namespace quillorna {

OnDeviceCapture::OnDeviceCapture(AudioCaptureService& capture, QString tag, QObject* parent)
    : QObject(parent)
    , m_tag(std::move(tag))
    , m_link(std::make_shared<Link>())
    , m_microphone(
          capture, {m_tag, tapBufferFrames},
          [weakLink = std::weak_ptr<Link>(m_link)] {
              const auto link = weakLink.lock();
              return link && link->isTranscribing.load();
          },
          [weakLink = std::weak_ptr<Link>(m_link)]() -> platform::AudioEngine::TapBlock {
              // One converter per set-up, kept across its buffers; the audio thread alone uses it.
              auto converter = std::make_shared<SpeechRateConverter>();
              auto converted = std::make_shared<std::vector<float>>();
              return [weakLink, converter, converted](const platform::AudioBuffer& buffer) {
                  // The link is held only weakly, so a late buffer finds it gone and returns
                  // instead of touching freed memory.
                  const auto link = weakLink.lock();
                  if (!link || !link->isTranscribing) {
                      return;
                  }
                  converter->convert(buffer, *converted);
                  if (!converted->empty()) {
                      link->samples.append(*converted);
                  }
              };
          })
{
}

OnDeviceCapture::~OnDeviceCapture()
{
    m_link->isTranscribing = false;
}

void OnDeviceCapture::beginDictation()
{
    // Cleared before the flag goes up, so that the first new buffer cannot be wiped.
    m_link->samples.clear();
    m_link->isTranscribing = true;
}

QCoro::Task<> OnDeviceCapture::startCapture()
{
    return m_microphone.start();
}

void OnDeviceCapture::endCapture()
{
    // Lowered before the microphone ends, so that buffers still arriving meanwhile are dropped.
    m_link->isTranscribing = false;
    m_microphone.end();
}

std::vector<float> OnDeviceCapture::tearDown()
{
    endCapture();
    return m_link->samples.takeAll();
}

void OnDeviceCapture::abandon(OnDeviceDictationState& dictation)
{
    dictation.endRunning();
    dictation.onResult = nullptr;
    tearDown();
}

QCoro::Task<> OnDeviceCapture::restartCapture()
{
    return m_microphone.restart();
}

QCoro::Task<> OnDeviceCapture::runPreviewLoop(
    platform::Clock& clock, platform::Cancellation cancellation, Preview preview)
{
    QPointer<OnDeviceCapture> self(this);
    while (self && !cancellation.isCancelled()) {
        try {
            co_await platform::sleepUnlessCancelled(clock, previewInterval, cancellation);
        } catch (const platform::CancelledError&) {
            co_return;
        }
        // This object can go during the wait, so it is checked before a member is touched.
        if (!self || cancellation.isCancelled()) {
            co_return;
        }
        // A copy, because the stop still needs the whole recording. 16000 samples give no preview,
        // 16001 do.
        std::vector<float> samples = m_link->samples.copy();
        if (samples.size() > previewMinimumSamples) {
            co_await preview(std::move(samples));
        }
    }
}

platform::AudioBuffer OnDeviceCapture::makePCMBuffer(std::span<const float> samples)
{
    return platform::AudioBuffer::fromFloats({16000, 1, platform::AudioSampleType::float32}, samples);
}

}  // namespace quillorna
