#include "platform/SpeechRecognition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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

    std::promise<void> tookFirst;
    std::promise<void> takeSecond;
    auto recognizer = std::async(std::launch::async, [&] {
        std::deque<AudioBuffer> batch;
        int taken = 0;
        while (request.takeAudio(batch)) {
            taken += int(batch.size());
            batch.clear();
            if (taken == 1) {
                // Busy with the first buffer while the second comes.
                tookFirst.set_value();
                takeSecond.get_future().wait();
            }
        }
        return taken;
    });

    // The first buffer is being decoded: the recognizer is not waiting yet.
    EXPECT_EQ(tookFirst.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(request.isRecognizerWaitingForAudio());
    request.append(AudioBuffer(format, QByteArray(320, '\0')));
    takeSecond.set_value();
    EXPECT_TRUE(becomes([&] { return request.isRecognizerWaitingForAudio(); }));

    request.endAudio();
    EXPECT_FALSE(request.isRecognizerWaitingForAudio());
    EXPECT_EQ(recognizer.get(), 2);
}

TEST(SpeechAudioRequestTest, TheRecognizerWakesOncePerBatchAndTakesTheShortEndAtOnce)
{
    SpeechAudioBufferRecognitionRequest request;
    // 64 ms buffers, taken in batches of at least 200 ms.
    const auto buffer = [] { return AudioBuffer(format, QByteArray(1024 * 2, '\0')); };
    std::mutex mutex;
    std::vector<int> batches;
    // 192 ms before the recognizer first asks: not yet a batch.
    for (int appended = 0; appended < 3; ++appended) {
        request.append(buffer());
    }
    auto recognizer = std::async(std::launch::async, [&] {
        std::deque<AudioBuffer> batch;
        while (request.takeAudio(batch, 200ms)) {
            std::lock_guard lock(mutex);
            batches.push_back(int(batch.size()));
            batch.clear();
        }
    });
    // A failed check must not leave the recognizer waiting for ever.
    struct StopOnExit {
        SpeechAudioBufferRecognitionRequest& request;
        ~StopOnExit() { request.stopWaiting(); }
    } stopOnExit {request};
    const auto taken = [&] {
        std::lock_guard lock(mutex);
        return batches;
    };

    // Once it waits, it has decided: a recognizer that took the short start would have
    // handed it over before it came back to wait.
    ASSERT_TRUE(becomes([&] { return request.isRecognizerWaitingForAudio(); }));
    EXPECT_TRUE(taken().empty());
    request.append(buffer());
    ASSERT_TRUE(becomes([&] { return taken().size() == 1; }));
    EXPECT_EQ(taken(), std::vector<int>({4}));

    // The end of the audio hands over what is left, however short.
    request.append(buffer());
    ASSERT_TRUE(becomes([&] { return request.isRecognizerWaitingForAudio(); }));
    request.endAudio();
    recognizer.get();
    EXPECT_EQ(taken(), std::vector<int>({4, 1}));
}

}  // namespace
