// What the on-device engines share at a start, one row per engine: a start whose
// microphone fails leaves nothing running, and a runtime that cannot transcribe here fails
// the start before anything is downloaded or loaded. What "nothing" means for each engine
// is its row's own check.

#include "OnDeviceEngineFixture.h"

#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "engines/WhisperEngine.h"
#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"

#include <QDir>

#include <algorithm>
#include <string>
#include <type_traits>

namespace {

using namespace std::chrono_literals;
using quillorna::ParakeetEngine;
using quillorna::ParakeetRealtimeChunkSize;
using quillorna::ParakeetRealtimeEngine;
using quillorna::WhisperEngine;

template <typename Engine> class OnDeviceEngineStartTest : public testing_support::OnDeviceEngineFixture<Engine>
{
public:
    static std::string name();

protected:
    using Runtime = std::conditional_t<std::is_same_v<Engine, WhisperEngine>, platform::ScriptedWhisperRuntime,
        platform::ScriptedParakeetRuntime>;

    void SetUp() override
    {
        testing_support::OnDeviceEngineFixture<Engine>::SetUp();
        this->engine = std::make_unique<Engine>(this->capture, this->settings, runtime, this->clock);
        this->log.clear();
    }

    // Why the runtime cannot transcribe here, as the row's runtime says it.
    static QString unavailableReason();
    // What a start needs before it reaches the microphone; nothing for most engines.
    void prepareTheModel() { }
    // After a start whose microphone failed: nothing of the engine runs on.
    void expectNothingRunsAfterTheFailedStart();
    // After a start the runtime refused: nothing was downloaded or loaded.
    void expectNothingLoaded();

    Runtime runtime {this->root.path()};
};

// Whisper: a change of the microphone's configuration brings nothing back, and the stop has
// nothing to transcribe.
template <> std::string OnDeviceEngineStartTest<WhisperEngine>::name()
{
    return "Whisper";
}
template <> QString OnDeviceEngineStartTest<WhisperEngine>::unavailableReason()
{
    return QStringLiteral("Whisper does not run here.");
}
template <> void OnDeviceEngineStartTest<WhisperEngine>::expectNothingRunsAfterTheFailedStart()
{
    audio()->postConfigurationChange();
    settle();
    EXPECT_EQ(hardware.engines().size(), 1u);
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(runtime.recognizer(QStringLiteral("openai_whisper-base"))->calls.size(), 0u);
}
template <> void OnDeviceEngineStartTest<WhisperEngine>::expectNothingLoaded()
{
    EXPECT_TRUE(runtime.requests.empty()) << "no download, no load";
    EXPECT_EQ(engine->loadedModelName(), std::nullopt);
}

// Parakeet: no preview transcribes afterwards.
template <> std::string OnDeviceEngineStartTest<ParakeetEngine>::name()
{
    return "Parakeet";
}
template <> QString OnDeviceEngineStartTest<ParakeetEngine>::unavailableReason()
{
    return QStringLiteral("Parakeet transcription does not run here.");
}
template <> void OnDeviceEngineStartTest<ParakeetEngine>::expectNothingRunsAfterTheFailedStart()
{
    advance(10s);
    EXPECT_TRUE(std::none_of(runtime.calls.begin(), runtime.calls.end(),
        [](const QString& call) { return call.startsWith(QStringLiteral("transcribe")); }));
}
template <> void OnDeviceEngineStartTest<ParakeetEngine>::expectNothingLoaded()
{
    EXPECT_EQ(runtime.calls, std::vector<QString> {}) << "no download, no load";
}

// The streaming Parakeet model: its chunk size's model is installed, and after the failed
// start the stream was only reset, never fed.
template <> std::string OnDeviceEngineStartTest<ParakeetRealtimeEngine>::name()
{
    return "ParakeetRealtime";
}
template <> QString OnDeviceEngineStartTest<ParakeetRealtimeEngine>::unavailableReason()
{
    return QStringLiteral("Parakeet transcription does not run here.");
}
template <> void OnDeviceEngineStartTest<ParakeetRealtimeEngine>::prepareTheModel()
{
    const QString folder
        = runtime.streamingModelFolder(ParakeetRealtimeEngine::runtimeChunk(ParakeetRealtimeChunkSize::ms160));
    for (const QString& component : platform::ParakeetRuntime::streamingPresenceComponents()) {
        ASSERT_TRUE(QDir().mkpath(folder + "/" + component));
    }
}
template <> void OnDeviceEngineStartTest<ParakeetRealtimeEngine>::expectNothingRunsAfterTheFailedStart()
{
    advance(1s);
    std::vector<QString> dictationCalls;
    std::copy_if(runtime.calls.begin(), runtime.calls.end(), std::back_inserter(dictationCalls),
        [](const QString& call) { return call.startsWith("process") || call == "finish" || call == "reset"; });
    EXPECT_EQ(dictationCalls, std::vector<QString> {"reset"});
}
template <> void OnDeviceEngineStartTest<ParakeetRealtimeEngine>::expectNothingLoaded()
{
    EXPECT_EQ(runtime.calls, std::vector<QString> {}) << "no download, no load";
    EXPECT_EQ(engine->loadedChunkSize(), std::nullopt);
}

struct OnDeviceEngineStartTestName {
    template <typename Engine> static std::string GetName(int) { return OnDeviceEngineStartTest<Engine>::name(); }
};

using OnDeviceEngines = ::testing::Types<WhisperEngine, ParakeetEngine, ParakeetRealtimeEngine>;
TYPED_TEST_SUITE(OnDeviceEngineStartTest, OnDeviceEngines, OnDeviceEngineStartTestName);

TYPED_TEST(OnDeviceEngineStartTest, AStartWhoseMicrophoneFailsLeavesNothingRunning)
{
    this->prepareTheModel();
    for (int attempt = 0; attempt < 5; ++attempt) {
        this->hardware.queueStarts({platform::ScriptedStart::failing("device busy")});
    }
    const auto outcome = this->launchStart();
    ASSERT_TRUE(this->driveClockUntil([&] { return outcome->finished; }));
    EXPECT_EQ(outcome->failure, "device busy");
    EXPECT_FALSE(this->engine->isTranscribing());
    EXPECT_EQ(this->audio()->observerCount(), 0) << "no configuration change can bring the microphone back";
    EXPECT_FALSE(this->audio()->hasTap());
    this->expectNothingRunsAfterTheFailedStart();
}

TYPED_TEST(OnDeviceEngineStartTest, ARuntimeThatCannotTranscribeFailsTheStartBeforeLoadingAnything)
{
    const QString reason = this->unavailableReason();
    this->runtime.unavailableReason = reason;
    EXPECT_EQ(this->engine->transcriptionUnavailableReason(), reason);
    EXPECT_EQ(this->start(), reason);
    EXPECT_EQ(this->start(), reason) << "also at the next start";
    EXPECT_TRUE(this->hardware.engines().empty());
    this->expectNothingLoaded();
}

}  // namespace
