/*
 * Runs ParakeetRealtimeEngine through dictations and model loads and checks what reaches its
 * runtime and its caller. The first fixture uses a scripted runtime that writes down its calls in
 * order, so a test speaks a number of samples, moves the fake clock by feed cycles of 150 ms and
 * compares the call list. Partial texts come back through the callback given to the start, while
 * the final text is the return value of the stop. The second fixture puts the engine on the model
 * hub runtime with a local server, to see which files a whole, a cut and a deleted download leave
 * on disk.
 */
#include "ParakeetEngineFixture.h"

#include "engines/ParakeetRealtimeEngine.h"
#include "platform/parakeet/ModelHubParakeetRuntime.h"
#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "support/FakeModelHub.h"
#include "support/LocalHttpServer.h"

#include <QDir>

namespace {

using namespace std::chrono_literals;
using quillorna::ParakeetRealtimeChunkSize;
using quillorna::ParakeetRealtimeEngine;
using testing_support::FakeModelHub;
using testing_support::Gate;

class ParakeetRealtimeEngineTest : public testing_support::ParakeetEngineFixture<ParakeetRealtimeEngine>
{
protected:
    // Puts both parts a load needs into the chunk size's folder.
    void install(ParakeetRealtimeChunkSize chunkSize)
    {
        // Empty folders are enough here, because presence is judged by the component folders and
        // the scripted runtime reads no model from them. A failed ASSERT leaves just this helper,
        // not the test that called it.
        for (const QString& component : platform::ParakeetRuntime::streamingPresenceComponents()) {
            ASSERT_TRUE(QDir().mkpath(
                runtime.streamingModelFolder(ParakeetRealtimeEngine::runtimeChunk(chunkSize)) + "/" + component));
        }
    }

    std::optional<QString> run(QCoro::Task<> task)
    {
        // The returned failure is empty after a success and also when the wait gives up, so the
        // EXPECT on the wait is what tells the two apart.
        auto outcome = std::make_shared<Outcome>();
        watchTask(std::move(task), outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome->finished; }));
        return outcome->failure;
    }

    // The calls after the load: what the dictation fed, finished and reset.
    std::vector<QString> dictationCalls() const
    {
        // Loads and downloads are left out, so a test can compare the whole order of a dictation
        // whether or not a model had to be fetched. Feeding is matched by its prefix because the
        // call carries the sample count, as in "process 2560". The first "reset" comes from the
        // start itself.
        std::vector<QString> calls;
        for (const QString& call : runtime.calls) {
            if (call.startsWith("process") || call == "finish" || call == "reset") {
                calls.push_back(call);
            }
        }
        return calls;
    }
};

// Follows the sample count through one dictation: 2,559 + 1 samples make the first chunk of 2,560,
// then 6,120 more make two chunks and a rest of 1,000 that waits for the stop.
TEST_F(ParakeetRealtimeEngineTest, FeedsWholeChunksEveryCycleAndTheStopFeedsTheRestThenFinishes)
{
    install(ParakeetRealtimeChunkSize::ms160);
    runtime.partials = {"hel", "hello"};
    // The white space around the text is there to be trimmed: the stop below returns "hello
    // world".
    runtime.finishText = " hello world \n";
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(runtime.calls, (std::vector<QString> {"loadModels parakeet-eou-streaming/160ms", "reset"}))
        << "both parts present: nothing is downloaded";
    EXPECT_EQ(log.linesStartingWith("[Murmelink]"),
        (QStringList {"[Murmelink] Parakeet Live 160ms ready", "[Murmelink] Parakeet Live audio capture started"}));
    const auto& recognizer = runtime.streamingRecognizers.front();
    EXPECT_EQ(recognizer->configuration.endOfUtteranceDebounceMs, 1280);
    EXPECT_FALSE(recognizer->configuration.debugFeatures);

    // One sample short of a chunk, so the cycle that ends at 150 ms has nothing to feed and the
    // samples stay buffered.
    speak(2'559);
    advance(150ms);
    EXPECT_EQ(dictationCalls(), std::vector<QString> {"reset"}) << "less than a chunk feeds nothing";
    speak(1);
    // The missing sample does not trigger a feed by itself. The chunk is complete from here on,
    // yet it goes out with the next cycle, at 300 ms and not at 299 ms.
    advance(149ms);
    EXPECT_EQ(dictationCalls(), std::vector<QString> {"reset"});
    advance(1ms);
    EXPECT_EQ(dictationCalls(), (std::vector<QString> {"reset", "process 2560"}));
    // One cycle feeds as many whole chunks as have gathered: 6,120 samples give two calls of 2,560
    // and leave 1,000 behind.
    speak(2'560 * 2 + 1'000);
    advance(150ms);
    EXPECT_EQ(reported, (std::vector<Reported> {{"hel", false}, {"hello", false}}));

    EXPECT_EQ(stop(), "hello world");
    EXPECT_EQ(dictationCalls(),
        (std::vector<QString> {
            "reset", "process 2560", "process 2560", "process 2560", "process 1000", "finish", "reset"}));
    EXPECT_EQ(reported.size(), 2u) << "the final text is returned, never reported as final";
    EXPECT_FALSE(audio()->isRunning());
    // A second is more than six feed cycles, so a loop that outlived the stop would add to the
    // seven calls counted so far.
    advance(1s);
    EXPECT_EQ(dictationCalls().size(), 7u);
}

TEST_F(ParakeetRealtimeEngineTest, TheLongerChunkSizeFeedsItsRuntimesWindowAndKeepsTheRest)
{
    settings.setSelectedParakeetRealtimeChunkSize(ParakeetRealtimeChunkSize::ms320);
    install(ParakeetRealtimeChunkSize::ms320);
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(runtime.streamingRecognizers.front()->configuration.chunk, platform::ParakeetStreamingChunk::ms320);
    // The window here is 10,080 samples: 25,000 - 2 x 10,080 leaves 4,840, which the second cycle
    // must leave alone and the stop must feed.
    speak(25'000);
    advance(150ms);
    EXPECT_EQ(dictationCalls(), (std::vector<QString> {"reset", "process 10080", "process 10080"}));
    advance(150ms);
    EXPECT_EQ(stop(), std::nullopt) << "an empty finish";
    EXPECT_EQ(dictationCalls(),
        (std::vector<QString> {"reset", "process 10080", "process 10080", "process 4840", "finish", "reset"}));
}

// The feed loop and the stop both take samples from the same buffer, so the stop may take the rest
// only after the chunk in hand has gone through. Otherwise later samples could overtake earlier
// ones.
TEST_F(ParakeetRealtimeEngineTest, TheStopWaitsForTheFeedLoopSoNoSampleIsLostOrFedOutOfOrder)
{
    install(ParakeetRealtimeChunkSize::ms160);
    runtime.finishText = "all of it";
    ASSERT_EQ(start(), std::nullopt);
    speak(2'560 * 3 + 100);
    // The hold has to be in place before the clock moves, so that the first chunk is stopped
    // inside the runtime. The call is written down before it waits, which is why it already shows
    // in the list below.
    auto& feeding = hold("process 2560");
    advance(150ms);
    ASSERT_EQ(dictationCalls(), (std::vector<QString> {"reset", "process 2560"}));

    const auto stopping = launchStop();
    // Gives a stop that does not wait the chance to go on, so the unchanged count of two calls
    // means something.
    settle();
    EXPECT_FALSE(stopping->finished) << "the stop waits for the chunk being fed";
    EXPECT_EQ(dictationCalls().size(), 2u);
    feeding.open();
    ASSERT_TRUE(waitUntil([&] { return stopping->finished; }));

    EXPECT_EQ(stopping->text, "all of it");
    // Once the gate opens the loop feeds no further chunk. The stop passes on the remaining 7,780
    // - 2,560 = 5,220 samples in one call, although two whole chunks are among them.
    EXPECT_EQ(dictationCalls(), (std::vector<QString> {"reset", "process 2560", "process 5220", "finish", "reset"}));
}

// A dictation keeps the recognizer it started with. Unloading takes the model from the engine for
// later starts, while the running dictation goes on feeding, finishing and resetting the old one:
// 3,000 samples become 2,560 in the cycle and 440 at the stop.
TEST_F(ParakeetRealtimeEngineTest, AModelChangeDuringADictationStillFinishesAndResetsItsModel)
{
    install(ParakeetRealtimeChunkSize::ms160);
    install(ParakeetRealtimeChunkSize::ms320);
    runtime.finishText = "kept";
    ASSERT_EQ(start(), std::nullopt);
    speak(3'000);
    settings.setSelectedParakeetRealtimeChunkSize(ParakeetRealtimeChunkSize::ms320);
    engine->unloadModel();
    EXPECT_TRUE(log.contains("[Murmelink] Parakeet Live model unloaded"));
    advance(150ms);
    EXPECT_EQ(dictationCalls(), (std::vector<QString> {"reset", "process 2560"})) << "feeding goes on";
    EXPECT_EQ(stop(), "kept");
    EXPECT_EQ(dictationCalls(), (std::vector<QString> {"reset", "process 2560", "process 440", "finish", "reset"}));

    ASSERT_EQ(start(), std::nullopt);
    // The last call is the reset of the new start, which follows its load.
    EXPECT_EQ(runtime.calls.back(), "reset");
    EXPECT_TRUE(std::count(runtime.calls.begin(), runtime.calls.end(), "loadModels parakeet-eou-streaming/320ms"))
        << "the next start loads the other folder";
    EXPECT_EQ(engine->loadedChunkSize(), ParakeetRealtimeChunkSize::ms320);
}

TEST_F(ParakeetRealtimeEngineTest, AnIncompleteFolderIsNotDownloadedAndLoadingFetchesIt)
{
    const QString folder = runtime.streamingModelFolder(platform::ParakeetStreamingChunk::ms160);
    // Makes just one of the components a load needs, so a check that looked for the folder alone
    // would take this model for complete.
    ASSERT_TRUE(QDir().mkpath(folder + "/streaming_encoder.mlmodelc"));
    EXPECT_FALSE(ParakeetRealtimeEngine::isModelDownloaded(ParakeetRealtimeChunkSize::ms160, runtime))
        << "the load needs the decoder too";

    // Keeps the first load inside its download, so that the second load and the start below meet a
    // load under way.
    auto& gate = hold("download 160ms");
    auto loading = std::make_shared<Outcome>();
    watchTask(engine->loadModel(), loading);
    EXPECT_TRUE(engine->isLoading());
    // The gate is still closed here, so a second load that joined the first would leave this wait
    // to run out.
    EXPECT_EQ(run(engine->loadModel()), std::nullopt) << "a second load returns at once";
    EXPECT_EQ(start(), "Parakeet Live model is not loaded.");
    // The start was refused before audio hardware was created, and it did not wait for the load
    // either.
    EXPECT_TRUE(hardware.engines().empty());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return loading->finished; }));
    EXPECT_EQ(loading->failure, std::nullopt);
    EXPECT_TRUE(ParakeetRealtimeEngine::isModelDownloaded(ParakeetRealtimeChunkSize::ms160, runtime));
    EXPECT_EQ(log.linesStartingWith("[Murmelink]"),
        (QStringList {"[Murmelink] Downloading Parakeet Live 160ms model (if needed)...",
            "[Murmelink] Parakeet Live 160ms ready"}));

    // A download of the other size, as the settings page makes it, leaves the choice alone.
    ParakeetRealtimeEngine pageEngine(capture, settings, runtime, clock);
    EXPECT_EQ(run(pageEngine.loadModel(ParakeetRealtimeChunkSize::ms320)), std::nullopt);
    EXPECT_EQ(pageEngine.loadedChunkSize(), ParakeetRealtimeChunkSize::ms320);
    EXPECT_EQ(settings.selectedParakeetRealtimeChunkSize(), ParakeetRealtimeChunkSize::ms160);
    // Nothing was stored for the setting, so the 160 ms read above is its default and the page's
    // load wrote no choice of its own.
    EXPECT_FALSE(defaults.value("selectedParakeetRealtimeChunkSize").has_value());

    runtime.failures["loadModels"] = {"The model could not be compiled."};
    // Unloading first leaves the engine without a model. The empty size at the end then shows that
    // the failed load put nothing in its place, and the cleared loading state that a later load is
    // not turned away.
    engine->unloadModel();
    EXPECT_EQ(run(engine->loadModel()), "The model could not be compiled.");
    EXPECT_FALSE(engine->isLoading());
    EXPECT_EQ(engine->loadedChunkSize(), std::nullopt);
}

TEST_F(ParakeetRealtimeEngineTest, PartialsOfAStoppedDictationReachNoOtherDictation)
{
    install(ParakeetRealtimeChunkSize::ms160);
    ASSERT_EQ(start(), std::nullopt);
    // The same recognizer serves both dictations, as no unload comes between them. A partial
    // therefore cannot be told apart by its recognizer, and the engine has to know which dictation
    // it was produced for.
    const auto recognizer = runtime.streamingRecognizers.front();
    recognizer->reportPartial("first words");
    settle();
    EXPECT_EQ(reported, (std::vector<Reported> {{"first words", false}}));

    // The runtime produced this for the first dictation; it reaches the main thread only
    // once the next dictation has begun.
    EXPECT_EQ(stop(), std::nullopt);
    // The event loop does not run between this call and the next start, so the text is still
    // queued when the second dictation begins.
    recognizer->reportPartial("late words");
    std::vector<Reported> next;
    const auto starting = launchStart([&](const QString& text, bool isFinal) { next.push_back({text, isFinal}); });
    ASSERT_TRUE(waitUntil([&] { return starting->finished; }));
    ASSERT_EQ(starting->failure, std::nullopt);
    settle();
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_TRUE(next.empty());

    // Shows that the recognizer does reach the second callback, so the silence above comes from
    // dropping the late text and not from a connection that was lost.
    recognizer->reportPartial("second words");
    settle();
    EXPECT_EQ(next, (std::vector<Reported> {{"second words", false}}));
}

// The model folders against this build's runtime and a local model hub.
class ParakeetLiveModelFolderTest : public testing_support::ScriptedAudioFixture,
                                    protected testing_support::LocalModelHubRuntime<platform::ModelHubParakeetRuntime>
{
protected:
    void SetUp() override
    {
        // The hub has to be open before the engine is built, because the engine is given the
        // runtime the pointer refers to. If this fails, the test body is skipped and does not meet
        // an empty engine.
        ASSERT_TRUE(openHub());
        engine = std::make_unique<ParakeetRealtimeEngine>(capture, settings, *runtime, clock);
        log.clear();
    }

    std::optional<QString> load()
    {
        auto outcome = std::make_shared<Outcome>();
        watchTask(engine->loadModel(), outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome->finished; }));
        return outcome->failure;
    }

    // Declared in the derived class, so it is destroyed before the hub and the runtime in the base
    // classes.
    std::unique_ptr<ParakeetRealtimeEngine> engine;
};

TEST_F(ParakeetLiveModelFolderTest, ADownloadFillsTheNestedFolderAndACutOneLeavesNothingThatLooksComplete)
{
    const QString name = "parakeet-eou-streaming/160ms";
    hub.serveModel(name, FakeModelHub::parakeetStreamingModel());
    // Set after serveModel, so that this cut transfer replaces the whole weight file at the same
    // path. Serving the model again further down puts the whole file back.
    server.serve(FakeModelHub::filePath(name, "decoder.mlmodelc/weights/weight.bin"),
        {200, FakeModelHub::patterned(60'000), {}, 20'000});
    const auto cut = load();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->contains("stopped before every file arrived")) << cut->toStdString();
    EXPECT_FALSE(ParakeetRealtimeEngine::isModelDownloaded(ParakeetRealtimeChunkSize::ms160, *runtime));
    // No size at all is the answer for a model that is not there. The complete one below gives "0
    // MB", since its small test files round down to zero.
    EXPECT_EQ(ParakeetRealtimeEngine::modelSizeText(ParakeetRealtimeChunkSize::ms160, *runtime), std::nullopt);

    hub.serveModel(name, FakeModelHub::parakeetStreamingModel());
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(ParakeetRealtimeEngine::isModelDownloaded(ParakeetRealtimeChunkSize::ms160, *runtime));
    EXPECT_TRUE(QFileInfo::exists(runtime->modelsFolder() + "/" + name + "/decoder.mlmodelc/weights/weight.bin"));
    EXPECT_EQ(engine->loadedChunkSize(), ParakeetRealtimeChunkSize::ms160);
    EXPECT_EQ(ParakeetRealtimeEngine::modelSizeText(ParakeetRealtimeChunkSize::ms160, *runtime), "0 MB");
    // Hidden entries are listed too, so a temporary folder left beside the model by either
    // download would show up here.
    EXPECT_EQ(QDir(runtime->modelsFolder() + "/parakeet-eou-streaming")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"160ms"});

    EXPECT_EQ(ParakeetRealtimeEngine::deleteModel(ParakeetRealtimeChunkSize::ms160, *runtime), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(runtime->modelsFolder() + "/" + name));
    EXPECT_EQ(ParakeetRealtimeEngine::deleteModel(ParakeetRealtimeChunkSize::ms160, *runtime), std::nullopt)
        << "nothing to delete is no failure";
    EXPECT_EQ(ParakeetRealtimeEngine::deleteModel(ParakeetRealtimeChunkSize::ms320, *runtime), std::nullopt);
    EXPECT_EQ(log.linesStartingWith("[Murmelink] Failed"), QStringList {});
}

}  // namespace
