// The on-device engines of this build, driven by the dictation manager as the program
// drives them: their runtimes cannot transcribe, so nothing is fetched from the model hub
// for them and a dictation is refused before the microphone opens.

#include "ScriptedAudioFixture.h"

#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "engines/WhisperEngine.h"
#include "pipeline/DictationManager.h"
#include "pipeline/EngineChoice.h"
#include "platform/parakeet/ModelHubParakeetRuntime.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"
#include "support/FakeDictationServices.h"
#include "support/FakeModelHub.h"
#include "support/LocalHttpServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using quillorna::STTEngineType;
using testing_support::FakeModelHub;

// Runs the real model hub runtimes against a local server that offers every model, with scripted
// audio and a fake clock. The parameter picks the engine that the settings select, while the
// manager holds all three in each run.
class OnDeviceEnginesOfThisBuildTest : public testing_support::ScriptedAudioFixture,
                                       public ::testing::WithParamInterface<STTEngineType>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(models.isValid());
        ASSERT_TRUE(server.listen());
        // Every model is there to be fetched: only the program's restraint keeps it away.
        hub.serveModel("openai_whisper-base", FakeModelHub::smallModel());
        hub.serveModel("parakeet-tdt-0.6b-v3-coreml", FakeModelHub::parakeetTdtModel());
        hub.serveModel("parakeet-eou-streaming/160ms", FakeModelHub::parakeetStreamingModel());
        const platform::ModelHubLocation location {server.baseUrl(), FakeModelHub::repository, FakeModelHub::revision};
        whisperRuntime = std::make_unique<platform::ModelHubWhisperRuntime>(location, models.path());
        parakeetRuntime = std::make_unique<platform::ModelHubParakeetRuntime>(location, models.path());

        // Both Parakeet engines work on the same runtime object. The engines move into the
        // manager, but the runtimes stay with the fixture and must outlive it.
        quillorna::DictationManager::Engines engines;
        engines.whisper = std::make_unique<quillorna::WhisperEngine>(capture, settings, *whisperRuntime, clock);
        engines.parakeet = std::make_unique<quillorna::ParakeetEngine>(capture, settings, *parakeetRuntime, clock);
        engines.parakeetRealtime
            = std::make_unique<quillorna::ParakeetRealtimeEngine>(capture, settings, *parakeetRuntime, clock);
        // The choice is stored before the manager is made, so it is in place for the launch in
        // setup() and for the first press.
        settings.setSelectedEngine(GetParam());
        manager = fakes.makeManager(settings, std::move(engines));
    }

    // The manager goes first, and its engines with it, while the runtimes, server and settings
    // they were built on still exist.
    void TearDown() override { manager.reset(); }

    QTemporaryDir models;
    testing_support::LocalHttpServer server;
    // Built on the server, so it has to be declared after it.
    FakeModelHub hub {server};
    std::unique_ptr<platform::ModelHubWhisperRuntime> whisperRuntime;
    std::unique_ptr<platform::ModelHubParakeetRuntime> parakeetRuntime;
    testing_support::FakeDictationServices fakes {defaults, clock};
    std::unique_ptr<quillorna::DictationManager> manager;
};

TEST_P(OnDeviceEnginesOfThisBuildTest, TheLaunchFetchesNothingAndTheFirstPressIsRefusedAtOnceWithTheReason)
{
    const STTEngineType type = GetParam();
    // The expected text comes from the engine itself. The log line and the status text below must
    // repeat it word for word.
    const std::optional<QString> reason = manager->engine(type)->transcriptionUnavailableReason();
    ASSERT_TRUE(reason) << "this build has no on-device inference";
    EXPECT_TRUE(reason->contains("does not run on Linux in this build")) << reason->toStdString();

    // The launch tries to pre-load the selected model. The refusal may only be logged here, and
    // the manager must stay usable for the press that follows.
    manager->setup();
    settle();
    EXPECT_TRUE(log.contains("[Murmelink] Pre-load failed (will load on first use): " + *reason));
    EXPECT_FALSE(log.contains("[Murmelink] Model pre-loaded, ready for instant dictation"));

    // Measures real time, not the fake clock, so a press that waited on a download or a retry
    // would be noticed.
    QElapsedTimer pressed;
    pressed.start();
    manager->toggleDictation();
    ASSERT_TRUE(waitUntil([&] { return manager->statusText().startsWith("Error: "); }));
    EXPECT_LT(pressed.elapsed(), 1000);
    EXPECT_EQ(manager->statusText(), "Error: " + *reason);
    EXPECT_FALSE(manager->isDictating());
    // Lets work still queued after the error run, so a microphone opened late would show in the
    // checks below.
    settle();
    EXPECT_TRUE(hardware.engines().empty()) << "no recording stream was opened";
    EXPECT_FALSE(fakes.overlay->calls.join('\n').contains("update Listening..."))
        << fakes.overlay->calls.join('\n').toStdString();

    EXPECT_EQ(server.requests().size(), 0u) << "nothing was asked of the model hub";
    // Hidden entries count too, so a partial download under a dot name would be found. The entries
    // "." and ".." are left out because they exist in any folder.
    EXPECT_TRUE(QDir(models.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Each engine becomes a test of its own, named after the raw value of its type, so a failure names
// the engine.
INSTANTIATE_TEST_SUITE_P(EachOnDeviceEngine, OnDeviceEnginesOfThisBuildTest,
    ::testing::Values(STTEngineType::whisper, STTEngineType::parakeet, STTEngineType::parakeetRealtime),
    [](const auto& info) { return rawValue(info.param).toStdString(); });

}  // namespace
