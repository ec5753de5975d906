/*
 * Tests the Parakeet engine in two settings. The first group uses a scripted runtime that records
 * its calls and answers from a list, with gates that hold a call open, so the order of loads,
 * previews, final passes and stops can be checked step by step. The second group puts the engine
 * on the model hub runtime with a local HTTP server and real files, and checks what downloads,
 * size texts and deletes do to the model folders. In both, work is started as a task and the event
 * loop runs until its outcome is recorded.
 */
#include "ParakeetEngineFixture.h"
#include "support/BackgroundOutcome.h"
#include "support/ScriptedCapture.h"

#include "engines/ParakeetEngine.h"
#include "platform/parakeet/ModelHubParakeetRuntime.h"
#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "support/FakeModelHub.h"
#include "support/LocalHttpServer.h"

#include <QDir>
#include <QFile>

namespace {

using namespace std::chrono_literals;
using quillorna::ParakeetEngine;
using quillorna::ParakeetModelVersion;
using testing_support::FakeModelHub;
using testing_support::Gate;

// Keeps the order of the calls, so a test can compare transcriptions without the download, load
// and initialize calls around them.
std::vector<QString> startingWith(const std::vector<QString>& calls, const QString& prefix)
{
    std::vector<QString> matching;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(matching),
        [&](const QString& call) { return call.startsWith(prefix); });
    return matching;
}

using ParakeetEngineTest = testing_support::ParakeetEngineFixture<ParakeetEngine>;

TEST_F(ParakeetEngineTest, ADictationPreviewsTheMicrophoneAudioAndTheStopDeliversTheFinalText)
{
    // Each transcription takes the next entry as it begins; when the list is used up, the fallback
    // answers. Here three previews use up the list and the final pass gets the fallback.
    runtime.transcripts = {"  hello ", " ", "hello there"};
    runtime.fallbackText = "Hello there. ";
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(runtime.calls, (std::vector<QString> {"download v3", "load v3", "initialize v3"}));
    EXPECT_EQ(log.linesStartingWith("[Murmelink]"),
        (QStringList {"[Murmelink] Downloading Parakeet TDT v3 model (if needed)...",
            "[Murmelink] Parakeet download: 0%", "[Murmelink] Parakeet download: 100%",
            "[Murmelink] Loading Parakeet models...", "[Murmelink] Parakeet TDT v3 ready",
            "[Murmelink] Parakeet audio capture started"}));
    EXPECT_EQ(audio()->tapBufferFrames(), 8192);

    // A preview needs more than 16,000 samples: the first 2 s pass without one, and a single
    // further sample brings it. The second preview runs on the same 16,001 samples and gets a
    // blank, which is not reported. After 4,000 more samples the third preview and the final pass
    // both see all 20,001, because each call gets the audio from the beginning.
    speak(16'000);
    advance(2s);
    speak(1);
    advance(2s);
    advance(2s);
    speak(4'000);
    advance(2s);
    EXPECT_EQ(stop(), "Hello there.");
    EXPECT_EQ(startingWith(runtime.calls, "transcribe"),
        (std::vector<QString> {"transcribe 16001 microphone", "transcribe 16001 microphone",
            "transcribe 20001 microphone", "transcribe 20001 microphone"}));
    EXPECT_EQ(reported, (std::vector<Reported> {{"hello", false}, {"hello there", false}, {"Hello there.", true}}));
    EXPECT_FALSE(audio()->isRunning());
}

// The held model goes as soon as a load of another version begins, not when the new one is ready.
// Until then the engine has no model, and a start fails without touching the audio hardware.
TEST_F(ParakeetEngineTest, AVersionSwitchDropsTheHeldModelAndLogsTheProgress)
{
    // Runs a task to its end and gives the description of its failure, if any. The outcome is
    // shared with the watcher, so it outlives this call if the wait gives up. `EXPECT_TRUE` is
    // used because the fatal form can't stand in a function that returns a value.
    auto run = [&](QCoro::Task<> task) {
        auto outcome = std::make_shared<Outcome>();
        watchTask(std::move(task), outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome->finished; }));
        return outcome->failure;
    };
    ASSERT_EQ(run(engine->loadModel()), std::nullopt);
    EXPECT_EQ(engine->loadedVersion(), ParakeetModelVersion::v3);
    log.clear();

    settings.setSelectedParakeetModel(ParakeetModelVersion::v2);
    // Percentages are cut, not rounded: 0.999 is logged as 99%, so 100% can't show up before the
    // download is complete.
    runtime.progressFractions = {0.0, 0.5, 0.999};
    // Must be in place before the load begins, as it keeps that load at its download while the
    // checks below look at the engine.
    auto& gate = hold("download v2");
    auto loading = std::make_shared<Outcome>();
    // Only watched, not run to its end: the load can't finish until the gate opens further down.
    watchTask(engine->loadModel(), loading);
    EXPECT_EQ(engine->loadedVersion(), std::nullopt) << "v3 is dropped at once";
    EXPECT_EQ(start(), "Parakeet model not loaded.") << "a start during another caller's load";
    EXPECT_TRUE(hardware.engines().empty());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return loading->finished; }));

    EXPECT_EQ(engine->loadedVersion(), ParakeetModelVersion::v2);
    EXPECT_EQ(log.lines(),
        (QStringList {"[Murmelink] Downloading Parakeet TDT v2 model (if needed)...",
            "[Murmelink] Parakeet download: 0%", "[Murmelink] Parakeet download: 50%",
            "[Murmelink] Parakeet download: 99%", "[Murmelink] Loading Parakeet models...",
            "[Murmelink] Parakeet TDT v2 ready"}));

    // A download of the other version, as the settings page makes it, leaves the choice alone.
    const auto stored = defaults.value("selectedParakeetModel");
    // A second engine on the same settings and runtime. Which version is loaded belongs to each
    // engine, while the selected version is shared, so a load that changed the selection would
    // show up in `settings`.
    ParakeetEngine pageEngine(capture, settings, runtime, clock);
    ASSERT_EQ(run(pageEngine.loadModel(ParakeetModelVersion::v3)), std::nullopt);
    EXPECT_EQ(pageEngine.loadedVersion(), ParakeetModelVersion::v3);
    EXPECT_EQ(settings.selectedParakeetModel(), ParakeetModelVersion::v2);
    EXPECT_TRUE(defaults.value("selectedParakeetModel") == stored);
    EXPECT_EQ(engine->loadedVersion(), ParakeetModelVersion::v2);

    runtime.failures["initialize"] = {"The model could not be compiled."};
    // Drops the held v2 so that the next load has to go through the failing initialize step.
    engine->unloadModel();
    EXPECT_EQ(run(engine->loadModel()), "The model could not be compiled.");
    // A failed load must clear its loading state, or later starts would take it for a load still
    // under way.
    EXPECT_FALSE(engine->isLoading());
    EXPECT_EQ(engine->loadedVersion(), std::nullopt);
}

// The model is unloaded in the middle of a dictation, so the second start has to load again. The
// order of the calls shows the rule: the three load steps come first, and only then the final pass
// over the first dictation's 3,000 samples. That text goes to the first dictation's callback, and
// the second one has received nothing yet.
TEST_F(ParakeetEngineTest, AStartLoadsFirstAndOnlyThenStopsTheRunningDictation)
{
    runtime.fallbackText = "first";
    ASSERT_EQ(start(), std::nullopt);
    speak(3'000);
    engine->unloadModel();
    runtime.calls.clear();
    std::vector<Reported> second;
    ASSERT_EQ(start([&](const QString& text, bool isFinal) { second.push_back({text, isFinal}); }), std::nullopt);
    EXPECT_EQ(runtime.calls,
        (std::vector<QString> {"download v3", "load v3", "initialize v3", "transcribe 3000 microphone"}));
    EXPECT_EQ(reported, (std::vector<Reported> {{"first", true}}));
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(engine->isTranscribing());
}

TEST_F(ParakeetEngineTest, PreviewsBelongToTheirDictationAndToItsStop)
{
    runtime.transcripts = {"during the stop", "final words", "too late"};
    runtime.fallbackText = "second dictation";
    ASSERT_EQ(start(), std::nullopt);
    speak(20'000);
    // Two holds on the same call name catch two calls in turn: first the preview set off by the
    // clock, then the final pass of the stop, which sees the same 20,000 samples.
    auto& duringStop = hold("transcribe 20000 microphone");
    auto& finalPass = hold("transcribe 20000 microphone");
    advance(2s);
    const auto stopping = launchStop();
    // Five calls are the three load steps, the held preview and the held final pass. From here on
    // the stop is known to be in its final pass while the preview is still open.
    ASSERT_TRUE(waitUntil([&] { return runtime.calls.size() == 5; }));
    duringStop.open();
    settle();
    EXPECT_EQ(reported, (std::vector<Reported> {{"during the stop", false}}))
        << "a preview that ends during its own stop is still delivered";
    finalPass.open();
    ASSERT_TRUE(waitUntil([&] { return stopping->finished; }));
    EXPECT_EQ(stopping->text, "final words");

    // A preview still under way when its stop ends reaches no one, not the next dictation.
    std::vector<Reported> next;
    ASSERT_EQ(start([&](const QString& text, bool isFinal) { next.push_back({text, isFinal}); }), std::nullopt);
    speak(20'000);
    // One hold catches one call. The preview is caught here, while the stop's final pass of the
    // same name goes through and returns the fallback, because the preview has already taken "too
    // late".
    auto& late = hold("transcribe 20000 microphone");
    advance(2s);
    EXPECT_EQ(stop(), "second dictation");
    std::vector<Reported> third;
    ASSERT_EQ(start([&](const QString& text, bool isFinal) { third.push_back({text, isFinal}); }), std::nullopt);
    // Lets the old preview finish while the third dictation is running, the moment at which its
    // text could end up with the wrong callback.
    late.open();
    settle();
    EXPECT_EQ(next, (std::vector<Reported> {{"second dictation", true}}));
    EXPECT_TRUE(third.empty());
}

// A running dictation does not depend on the engine's held model or on the selection: its samples
// are still transcribed at the stop. The new choice takes effect with the next start, which loads
// v2.
TEST_F(ParakeetEngineTest, AModelChangeDuringADictationDoesNotLoseIt)
{
    runtime.fallbackText = "kept";
    ASSERT_EQ(start(), std::nullopt);
    speak(5'000);
    engine->unloadModel();
    settings.setSelectedParakeetModel(ParakeetModelVersion::v2);
    EXPECT_EQ(stop(), "kept");
    EXPECT_EQ(reported, (std::vector<Reported> {{"kept", true}}));
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(engine->loadedVersion(), ParakeetModelVersion::v2);
}

// Three dictations that end without text for different reasons: a blank transcript, a failing
// transcription and no audio. None of them makes the stop throw or sends a report, which the last
// check covers for all three together.
TEST_F(ParakeetEngineTest, WhiteSpaceFailuresAndEmptyStopsGiveNoText)
{
    runtime.fallbackText = " \n ";
    ASSERT_EQ(start(), std::nullopt);
    speak(20'000);
    advance(2s);
    EXPECT_EQ(stop(), std::nullopt);
    runtime.failures["transcribe"] = {"out of memory"};
    runtime.fallbackText = "never";
    ASSERT_EQ(start(), std::nullopt);
    // 100 samples are too few for a preview, so the failure can only come from the final pass.
    speak(100);
    EXPECT_EQ(stop(), std::nullopt);
    ASSERT_EQ(start(), std::nullopt);
    // Counted after the start, so that only a transcription made by the stop could change the
    // number.
    const auto before = runtime.calls.size();
    EXPECT_EQ(stop(), std::nullopt) << "no samples";
    EXPECT_EQ(runtime.calls.size(), before);
    EXPECT_EQ(reported, std::vector<Reported> {});
}

// The model folders against this build's runtime and a local model hub.
class ParakeetModelFolderTest : public ::testing::Test,
                                protected testing_support::ScriptedCapture,
                                protected testing_support::LocalModelHubRuntime<platform::ModelHubParakeetRuntime>
{
protected:
    void SetUp() override
    {
        // The engine takes a reference to the runtime, so the hub has to be open first. If this
        // fails, the test body does not run.
        ASSERT_TRUE(openHub());
        engine = std::make_unique<ParakeetEngine>(capture, settings, *runtime, clock);
    }

    // Runs a load or a start to its end; the description of what it threw, if anything.
    static std::optional<QString> runToEnd(QCoro::Task<> task)
    {
        // Blocks the test but keeps the event loop going, which the task needs for its network
        // traffic and its resumption.
        auto outcome = std::make_shared<testing_support::BackgroundOutcome>();
        testing_support::watchTask(std::move(task), outcome);
        EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return outcome->finished; }));
        return outcome->failure;
    }

    // Names the version itself and so leaves the selected one out of it; the download test relies
    // on this when it finds v3 still selected after loading v2.
    std::optional<QString> load(ParakeetModelVersion version) { return runToEnd(engine->loadModel(version)); }

    // `resize` sets the length without writing data, so files of a gigabyte take almost no time or
    // space on file systems that support sparse files.
    static bool makeFile(const QString& path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(size);
    }

    std::unique_ptr<ParakeetEngine> engine;
};

// Follows one model from absent to loaded. The served files are tiny, so the size text changes
// from none to "0 MB": none means that there is no folder, not that it is small.
TEST_F(ParakeetModelFolderTest, ADownloadFillsTheFolderReportsItsProgressAndTheModelLoads)
{
    const QString folder = "parakeet-tdt-0.6b-v2-coreml";
    hub.serveModel(folder, FakeModelHub::parakeetTdtModel());
    EXPECT_FALSE(ParakeetEngine::isModelDownloaded(ParakeetModelVersion::v2, *runtime));
    EXPECT_EQ(ParakeetEngine::modelSizeText(ParakeetModelVersion::v2, *runtime), std::nullopt);

    EXPECT_EQ(load(ParakeetModelVersion::v2), std::nullopt);

    EXPECT_TRUE(ParakeetEngine::isModelDownloaded(ParakeetModelVersion::v2, *runtime));
    EXPECT_TRUE(QFileInfo::exists(runtime->modelsFolder() + "/" + folder + "/Encoder.mlmodelc/weights/weight.bin"));
    EXPECT_EQ(ParakeetEngine::modelSizeText(ParakeetModelVersion::v2, *runtime), "0 MB");
    EXPECT_EQ(engine->loadedVersion(), ParakeetModelVersion::v2);
    EXPECT_EQ(settings.selectedParakeetModel(), ParakeetModelVersion::v3);
    const QStringList progress = log.linesStartingWith("[Murmelink] Parakeet download: ");
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first(), "[Murmelink] Parakeet download: 0%");
    EXPECT_EQ(progress.last(), "[Murmelink] Parakeet download: 100%");
    // A set drops duplicates, so equal sizes mean that no percentage was logged twice.
    EXPECT_EQ(progress.size(), QSet<QString>(progress.begin(), progress.end()).size())
        << "at most one report per whole percent";
    EXPECT_TRUE(log.contains("[Murmelink] Parakeet TDT v2 ready"));
    EXPECT_EQ(int(server.requests().size()), 5);

    // Present on disk: the next load asks the hub nothing.
    engine = std::make_unique<ParakeetEngine>(capture, settings, *runtime, clock);
    // The new engine holds no model, so this load can't be answered from memory. The unchanged
    // request count shows that the files on disk were enough.
    EXPECT_EQ(load(ParakeetModelVersion::v2), std::nullopt);
    EXPECT_EQ(int(server.requests().size()), 5);
}

TEST_F(ParakeetModelFolderTest, ADownloadCutMidwayLeavesNoFolderThatLooksComplete)
{
    const QString folder = "parakeet-tdt-0.6b-v3-coreml";
    hub.serveModel(folder, FakeModelHub::parakeetTdtModel());
    // Must follow `serveModel`, as it replaces the reply for this one file: a body of 100,000
    // bytes that breaks off after 30,000.
    server.serve(FakeModelHub::filePath(folder, "Decoder.mlmodelc/weights/weight.bin"),
        {200, FakeModelHub::patterned(100'000), {}, 30'000});
    const auto failure = load(ParakeetModelVersion::v3);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains("stopped before every file arrived")) << failure->toStdString();
    EXPECT_FALSE(ParakeetEngine::isModelDownloaded(ParakeetModelVersion::v3, *runtime));
    EXPECT_EQ(ParakeetEngine::modelSizeText(ParakeetModelVersion::v3, *runtime), std::nullopt);
    // Hidden entries are listed too, so a partial download left under a dotted name would also
    // fail the test.
    EXPECT_EQ(QDir(runtime->modelsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {});
    EXPECT_FALSE(engine->isLoading());
}

// Units are decimal: 1,000,000,000 and 500,000,000 bytes give "1.5 GB". The hidden file and the
// file in the hidden folder would have made it 3.3 GB. Exactly 1,000,000,000 bytes still read
// "1000 MB", so the change to GB comes above that value.
TEST_F(ParakeetModelFolderTest, SizeTextsSkipHiddenFilesAndDeletesSayWhatHappened)
{
    const QString v3 = runtime->tdtModelFolder(platform::ParakeetTdtVersion::v3);
    ASSERT_TRUE(makeFile(v3 + "/Encoder.mlmodelc/weights/weight.bin", 1'000'000'000));
    ASSERT_TRUE(makeFile(v3 + "/Decoder.mlmodelc/weights/weight.bin", 500'000'000));
    ASSERT_TRUE(makeFile(v3 + "/.cache/partial.bin", 900'000'000));
    ASSERT_TRUE(makeFile(v3 + "/.hidden.bin", 900'000'000));
    EXPECT_EQ(ParakeetEngine::modelSizeText(ParakeetModelVersion::v3, *runtime), "1.5 GB");
    const QString v2 = runtime->tdtModelFolder(platform::ParakeetTdtVersion::v2);
    ASSERT_TRUE(makeFile(v2 + "/Decoder.mlmodelc/weights/weight.bin", 1'000'000'000));
    EXPECT_EQ(ParakeetEngine::modelSizeText(ParakeetModelVersion::v2, *runtime), "1000 MB");
    // The size text counts whatever is in the folder, whereas the check for a downloaded model
    // also wants the encoder, so a folder can have a size and still not count as a model.
    EXPECT_FALSE(ParakeetEngine::isModelDownloaded(ParakeetModelVersion::v2, *runtime))
        << "a folder without the encoder is not a model";

    EXPECT_EQ(ParakeetEngine::deleteModel(ParakeetModelVersion::v3, *runtime), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(v3));
    // Deleting a missing folder is an error with a description and a log line of its own, not a
    // silent success.
    EXPECT_NE(ParakeetEngine::deleteModel(ParakeetModelVersion::v3, *runtime), std::nullopt)
        << "nothing left to delete";
    EXPECT_EQ(log.linesStartingWith("[Murmelink]"),
        (QStringList {"[Murmelink] Deleted Parakeet v3 from " + v3,
            "[Murmelink] Failed to delete Parakeet v3: The folder " + v3 + " does not exist."}));
}

// The model is on offer at the hub, so a start that tried to download would succeed in reaching it
// and show up in the request count. The refusal comes before that, and before an audio engine is
// made.
TEST_F(ParakeetModelFolderTest, ThisBuildRefusesToRecordWithoutLoadingOrDownloading)
{
    hub.serveModel("parakeet-tdt-0.6b-v3-coreml", FakeModelHub::parakeetTdtModel());
    EXPECT_EQ(runToEnd(engine->startTranscription(QLocale(), [](const QString&, bool) {})),
        platform::ModelHubParakeetRuntime::unavailableReason());
    EXPECT_EQ(engine->loadedVersion(), std::nullopt);
    EXPECT_TRUE(hardware.engines().empty());
    EXPECT_EQ(int(server.requests().size()), 0);
    EXPECT_FALSE(ParakeetEngine::isModelDownloaded(ParakeetModelVersion::v3, *runtime));
}

}  // namespace
