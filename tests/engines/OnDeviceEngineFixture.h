#pragma once

#include "ScriptedAudioFixture.h"

#include "engines/OnDeviceCapture.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testing_support {

// One on-device engine on scripted audio (16 kHz mono unless a test says otherwise), its
// reported results, and a scratch folder for its runtime's models. `Engine` is made by the
// test's own makeEngine().
template <typename Engine> class OnDeviceEngineFixture : public ScriptedAudioFixture, protected SpeechEngineDriver
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        hardware.nativeFormat = {16000, 1, platform::AudioSampleType::float32};
    }

    void TearDown() override { engine.reset(); }

    quillorna::STTEngineProtocol& drivenEngine() override { return *engine; }

    // Delivers `frames` frames to the running capture's tap, in buffers of the tap's size.
    void speak(int frames)
    {
        while (frames > 0) {
            const int buffer = std::min(frames, quillorna::OnDeviceCapture::tapBufferFrames);
            ASSERT_TRUE(audio()->deliverFrames(buffer));
            frames -= buffer;
        }
    }

    // Moves the fake clock by `step` and runs what that set off.
    void advance(Milliseconds step)
    {
        clock.advance(step);
        settle();
    }

    QTemporaryDir root;
    std::unique_ptr<Engine> engine;
};

}  // namespace testing_support
