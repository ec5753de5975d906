#include "platform/SpeechRecognition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::AudioBuffer;
using platform::SpeechAudioBufferRecognitionRequest;

const platform::AudioFormat format {16000, 1, platform::AudioSampleType::int16};

// Polls a condition another thread makes true; the thread has no event to wait for here.
bool becomes(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SpeechAudioRequestTest, TheRecognizerCountsAsWaitingOnlyOnceItTookAllAudioAndWaitsForMore)
{
    SpeechAudioBufferRecognitionRequest request;
    EXPECT_FALSE(request.isRecognizerWaitingForAudio());
    request.append(AudioBuffer(format, QByteArray(320, '\0')));

    std::promise<void> takeSecond;
    auto recognizer = std::async(std::launch::async, [&] {
        std::deque<AudioBuffer> batch;
        int taken = 0;
        while (request.takeAudio(batch)) {
            taken += int(batch.size());
            batch.clear();
            if (taken == 1) {
                // Busy with the first buffer while the second comes.
                takeSecond.get_future().wait();
            }
        }
        return taken;
    });

    // The first buffer is being decoded: the recognizer is not waiting yet.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(request.isRecognizerWaitingForAudio());
    request.append(AudioBuffer(format, QByteArray(320, '\0')));
    takeSecond.set_value();
    EXPECT_TRUE(becomes([&] { return request.isRecognizerWaitingForAudio(); }));

    request.endAudio();
    EXPECT_FALSE(request.isRecognizerWaitingForAudio());
    EXPECT_EQ(recognizer.get(), 2);
}

}  // namespace
