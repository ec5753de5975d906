/*
 * Exercises ModelManager through downloads, the scan of the models folder, size and elapsed-time
 * texts, and deletes. One fixture runs it against a model hub runtime fed by a local HTTP server,
 * with real folders on disk; the other uses a scripted runtime whose loads can be held at a gate.
 * Time comes from a fake clock, so the elapsed readout moves when a test advances that clock,
 * while completion of a download is awaited by running the event loop. Downloads are started
 * through one helper coroutine that turns success or a thrown error into a plain result the tests
 * can poll.
 */
#include "engines/ModelManager.h"
#include "platform/LocalizedError.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"
#include "support/EventLoopWait.h"
#include "support/FakeModelHub.h"
#include "support/Gate.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using quillorna::ModelManager;
using quillorna::WhisperModelSize;
using testing_support::FakeModelHub;

const QString baseModel = QStringLiteral("openai_whisper-base");

// Result of one download. An empty error means success only once finished is true; before that it
// says nothing.
struct DownloadOutcome {
    bool finished = false;
    std::optional<QString> error;
};

// The task starts at once and runs to its first suspension before the call returns, so callers can
// check the manager's state straight afterwards. The download is taken by value and lives in the
// coroutine frame, but the outcome is a reference and has to outlive the download.
QCoro::Task<> collect(QCoro::Task<> download, DownloadOutcome& outcome)
{
    try {
        co_await std::move(download);
    } catch (const platform::LocalizedError& error) {
        outcome.error = error.localizedDescription();
    }
    // Placed after the try block so that both success and a LocalizedError reach it. An exception
    // of another type would skip it, and the waiting test would never see the download finish.
    outcome.finished = true;
}

// Creates missing parent folders first and truncates a file that already exists. A parent that
// could not be made shows up as a failed open, so the one returned bool covers the whole chain.
bool makeFile(const QString& path, qint64 size = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Sparse: a gigabyte costs no disk space.
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// The manager against the model hub runtime and a local hub serving a small model.
class ModelManagerHubTest : public ::testing::Test,
                            protected testing_support::LocalModelHubRuntime<platform::ModelHubWhisperRuntime>
{
protected:
    // A fatal failure here keeps the test body from running, so tests may assume the hub is open.
    void SetUp() override { ASSERT_TRUE(openHub()); }

    std::unique_ptr<ModelManager> makeManager() { return std::make_unique<ModelManager>(*runtime, clock); }

    // Runs a whole download to its end, for tests that don't look at the state in between. The
    // wait uses EXPECT because the ASSERT macros need a function that returns void.
    DownloadOutcome download(ModelManager& manager, WhisperModelSize size)
    {
        DownloadOutcome outcome;
        collect(manager.downloadModel(size), outcome);
        EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));
        return outcome;
    }

    // Hidden entries are included so that a leftover dot-folder from an unfinished download would
    // be seen too.
    QStringList repositoryEntries() const
    {
        return QDir(runtime->repositoryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    platform::FakeClock clock;
    testing_support::LogCapture log;
};

TEST_F(ModelManagerHubTest, ADownloadShowsItsElapsedTimeEverySecondUntilTheModelIsReady)
{
    hub.serveModel(baseModel, FakeModelHub::smallModel());
    const QString encoder = FakeModelHub::filePath(baseModel, "AudioEncoder.mlmodelc/weights/weight.bin");
    // Holding one file of the model keeps the download open for as long as the test needs to step
    // the clock.
    server.hold(encoder);
    auto manager = makeManager();
    std::vector<std::optional<QString>> markers;
    // The subscriber is called with the current value on subscribing, which is why the list
    // checked at the end starts with an empty marker.
    auto markerSubscription
        = manager->downloadingModel.subscribe([&](const auto& marker) { markers.push_back(marker); });
    int changeNotifications = 0;
    QObject::connect(manager.get(), &ModelManager::objectWillChange, [&] { ++changeNotifications; });
    const QDateTime startedAt = clock.now();

    DownloadOutcome outcome;
    collect(manager->downloadModel(WhisperModelSize::base), outcome);

    // The event loop has not run yet: the marker, start time, zero readout and log line are all
    // set before the download first suspends.
    EXPECT_EQ(manager->downloadingModel.value(), "base");
    EXPECT_EQ(manager->downloadStartTime.value(), startedAt);
    EXPECT_EQ(manager->downloadElapsed.value(), 0.0);
    EXPECT_EQ(log.lines().value(0), "[Murmelink] Downloading model: openai_whisper-base");
    // Once the request is parked at the server, the transfer is under way and can't complete while
    // the clock is stepped.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));

    clock.advance(999ms);
    EXPECT_EQ(manager->downloadElapsed.value(), 0.0) << "the first tick comes a second after the start";
    clock.advance(1ms);
    EXPECT_EQ(manager->downloadElapsed.value(), 1.0);
    // 62.5 seconds have now passed since the start. The readout moves in whole ticks, so it shows
    // 62, which is one minute and two seconds.
    clock.advance(61s + 500ms);
    EXPECT_EQ(manager->downloadElapsed.value(), 62.0);
    EXPECT_EQ(ModelManager::elapsedText(manager->downloadElapsed.value()), "1m 2s");
    EXPECT_FALSE(manager->isDownloaded(WhisperModelSize::base));
    EXPECT_FALSE(outcome.finished);

    server.release(encoder);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));

    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_TRUE(manager->isDownloaded(WhisperModelSize::base));
    EXPECT_EQ(manager->downloadingModel.value(), std::nullopt);
    EXPECT_EQ(clock.pendingWorkCount(), 0) << "the timer stops with the download";
    // The clock now stands at 67.5 seconds, so a timer still running would have moved the readout
    // on to 67.
    clock.advance(5s);
    EXPECT_EQ(manager->downloadElapsed.value(), 62.0) << "the last readout stays";
    EXPECT_EQ(manager->downloadStartTime.value(), startedAt);
    EXPECT_EQ(markers, (std::vector<std::optional<QString>> {std::nullopt, "base", std::nullopt}));
    EXPECT_GT(changeNotifications, 0);
    EXPECT_EQ(log.lines().filter("[Murmelink]"),
        (QStringList {
            "[Murmelink] Downloading model: openai_whisper-base", "[Murmelink] Model ready: openai_whisper-base"}));
    EXPECT_EQ(manager->modelSizeText(WhisperModelSize::base), "0 MB") << "under half a megabyte";
    EXPECT_TRUE(makeManager()->isDownloaded(WhisperModelSize::base)) << "found again at the next launch";
}

TEST_F(ModelManagerHubTest, ADownloadCutInTheMiddleLeavesNoFolderThatLooksCompleteAndCanBeRetried)
{
    hub.serveModel(baseModel, FakeModelHub::smallModel());
    const QString encoder = FakeModelHub::filePath(baseModel, "AudioEncoder.mlmodelc/weights/weight.bin");
    // The body is 300,000 bytes long but is cut off after 120,000, so the file starts to arrive
    // and never completes.
    server.serve(encoder, {200, FakeModelHub::patterned(300'000), {}, 120'000});
    auto manager = makeManager();

    const DownloadOutcome cut = download(*manager, WhisperModelSize::base);

    ASSERT_TRUE(cut.error);
    EXPECT_TRUE(cut.error->startsWith("The download of openai_whisper-base stopped before every file arrived"))
        << cut.error->toStdString();
    EXPECT_FALSE(manager->isDownloaded(WhisperModelSize::base));
    EXPECT_EQ(manager->downloadingModel.value(), std::nullopt);
    EXPECT_EQ(clock.pendingWorkCount(), 0);
    EXPECT_FALSE(log.contains("[Murmelink] Model ready: openai_whisper-base"));
    // An empty listing, hidden entries included, shows that neither the model folder nor any
    // partial download was left in the repository.
    EXPECT_EQ(repositoryEntries(), QStringList {});
    EXPECT_EQ(manager->modelSizeText(WhisperModelSize::base), std::nullopt);
    EXPECT_FALSE(makeManager()->isDownloaded(WhisperModelSize::base)) << "not listed at the next launch either";

    // Serving the model again replaces the cut response, so the same manager can retry and get
    // every file.
    hub.serveModel(baseModel, FakeModelHub::smallModel());
    EXPECT_EQ(download(*manager, WhisperModelSize::base).error, std::nullopt);
    EXPECT_TRUE(manager->isDownloaded(WhisperModelSize::base));
    EXPECT_EQ(repositoryEntries(), QStringList {baseModel});
}

TEST_F(ModelManagerHubTest, ListsTheSizesWhoseFolderHoldsTheMelSpectrogramComponent)
{
    const QString repository = runtime->repositoryFolder();
    ASSERT_TRUE(QDir().mkpath(repository + "/openai_whisper-base/MelSpectrogram.mlmodelc"));
    // A plain file of that name counts as well; the scan asks whether the entry exists, not
    // whether it is a folder.
    ASSERT_TRUE(makeFile(repository + "/openai_whisper-tiny/MelSpectrogram.mlmodelc"));
    // Has a component, but not the one the scan looks for, so small must stay unlisted.
    ASSERT_TRUE(QDir().mkpath(repository + "/openai_whisper-small/AudioEncoder.mlmodelc"));
    ASSERT_TRUE(QDir().mkpath(repository + "/openai_whisper-small.en/MelSpectrogram.mlmodelc"));
    ASSERT_TRUE(QDir().mkpath(repository + "/openai_whisper-large-v3_turbo/MelSpectrogram.mlmodelc"));
    // Complete inside, but without the prefix that the listed folders share, so it is ignored.
    ASSERT_TRUE(QDir().mkpath(repository + "/distil_whisper-medium/MelSpectrogram.mlmodelc"));
    // A complete model nested in a hidden download folder must not make medium look present.
    ASSERT_TRUE(QDir().mkpath(repository
        + "/.download-openai_whisper-medium-Xy12Zw/openai_whisper-medium"
          "/MelSpectrogram.mlmodelc"));

    auto manager = makeManager();

    // The set holds folder names with the shared prefix removed, so it can contain names such as
    // small.en that the table below has no size for.
    EXPECT_EQ(manager->downloadedModels.value(), (QSet<QString> {"base", "tiny", "small.en", "large-v3_turbo"}));
    // Large stays false although a folder whose name continues with large-v3_turbo exists: a size
    // matches by its whole name, not by a common beginning.
    const std::map<WhisperModelSize, bool> present {{WhisperModelSize::tiny, true}, {WhisperModelSize::base, true},
        {WhisperModelSize::small, false}, {WhisperModelSize::medium, false}, {WhisperModelSize::large, false},
        {WhisperModelSize::largeTurbo, true}};
    for (const auto& [size, expected] : present) {
        EXPECT_EQ(manager->isDownloaded(size), expected) << quillorna::rawValue(size).toStdString();
    }

    ASSERT_TRUE(QDir().mkpath(repository + "/openai_whisper-medium/MelSpectrogram.mlmodelc"));
    EXPECT_FALSE(manager->isDownloaded(WhisperModelSize::medium)) << "the disk is read when the manager is made";

    // A repository folder that was never created gives an empty set rather than an error.
    platform::ModelHubWhisperRuntime nothingDownloaded({server.baseUrl(), "never/used"}, root.path() + "/absent");
    EXPECT_TRUE(ModelManager(nothingDownloaded, clock).downloadedModels.value().isEmpty());
}

TEST_F(ModelManagerHubTest, SizeTextsUseDecimalUnitsAndSwitchToGigabytesAboveOneBillionBytes)
{
    auto manager = makeManager();
    const auto folder = [&](WhisperModelSize size) { return manager->modelFolder(size); };
    QTemporaryDir elsewhere;
    ASSERT_TRUE(makeFile(elsewhere.path() + "/huge.bin", 2'000'000'000));

    // Exactly one billion bytes is not above the limit, so this still reads 1000 MB; the
    // largeTurbo file, one byte bigger, reads 1.0 GB.
    ASSERT_TRUE(makeFile(folder(WhisperModelSize::tiny) + "/weights.bin", 1'000'000'000));
    ASSERT_TRUE(makeFile(folder(WhisperModelSize::base) + "/a/b/weight.bin", 1'000'000'000));
    // Hidden and nested files both count: 1,000,000,000 plus 500,000,000 bytes gives 1.5 GB.
    ASSERT_TRUE(makeFile(folder(WhisperModelSize::base) + "/.cache/hidden.bin", 500'000'000));
    ASSERT_TRUE(makeFile(folder(WhisperModelSize::small) + "/MelSpectrogram.mlmodelc/weights/weight.bin", 700'000'000));
    ASSERT_TRUE(makeFile(folder(WhisperModelSize::small) + "/.hidden/x.bin", 34'000'000));
    // The link's two-gigabyte target must not be added. Small stays at 700 plus 34 million bytes,
    // 734 MB, where following the link would give 2.7 GB.
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/huge.bin", folder(WhisperModelSize::small) + "/linked-elsewhere.bin"));
    // An existing but empty folder reads 0 MB, whereas large, which has no folder at all, has no
    // size text.
    ASSERT_TRUE(QDir().mkpath(folder(WhisperModelSize::medium)));
    ASSERT_TRUE(makeFile(folder(WhisperModelSize::largeTurbo) + "/w.bin", 1'000'000'001));

    const std::map<WhisperModelSize, std::optional<QString>> expected {
        {WhisperModelSize::tiny, "1000 MB"},
        {WhisperModelSize::base, "1.5 GB"},
        {WhisperModelSize::small, "734 MB"},
        {WhisperModelSize::medium, "0 MB"},
        {WhisperModelSize::large, std::nullopt},
        {WhisperModelSize::largeTurbo, "1.0 GB"},
    };
    for (const auto& [size, text] : expected) {
        EXPECT_EQ(manager->modelSizeText(size), text) << quillorna::rawValue(size).toStdString();
    }
}

TEST(ModelManagerElapsedText, WholeSecondsThenMinutesWithoutAnHourUnit)
{
    // Fractions are cut, not rounded, so 59.9 gives 59s. Minutes keep counting past an hour: 3725
    // is 62 times 60 plus 5. Negative input is shown as 0s.
    const std::pair<double, const char*> cases[]
        = {{0, "0s"}, {59.9, "59s"}, {60, "1m 0s"}, {125, "2m 5s"}, {3725, "62m 5s"}, {-3, "0s"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(ModelManager::elapsedText(seconds), text) << seconds;
    }
}

TEST_F(ModelManagerHubTest, DeleteRemovesTheFolderForgetsTheSizeAndLogsEvenWhenNothingWasThere)
{
    ASSERT_TRUE(makeFile(runtime->modelFolder(baseModel) + "/MelSpectrogram.mlmodelc/weights/weight.bin", 10));
    QTemporaryDir keptElsewhere;
    ASSERT_TRUE(QDir().mkpath(keptElsewhere.path() + "/MelSpectrogram.mlmodelc"));
    // The model folder itself is a link here, and the scan follows it, so small is listed as
    // downloaded.
    ASSERT_TRUE(QFile::link(keptElsewhere.path(), runtime->modelFolder("openai_whisper-small")));
    auto manager = makeManager();
    ASSERT_TRUE(manager->isDownloaded(WhisperModelSize::base));
    ASSERT_TRUE(manager->isDownloaded(WhisperModelSize::small));

    manager->deleteModel(WhisperModelSize::base);
    manager->deleteModel(WhisperModelSize::small);
    manager->deleteModel(WhisperModelSize::medium);

    EXPECT_FALSE(QFileInfo::exists(runtime->modelFolder(baseModel)));
    // Asks about the link itself; an existence check would follow it and answer for the target
    // instead.
    EXPECT_FALSE(QFileInfo(runtime->modelFolder("openai_whisper-small")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(keptElsewhere.path() + "/MelSpectrogram.mlmodelc"))
        << "a linked model folder loses the link, not what it points at";
    EXPECT_TRUE(manager->downloadedModels.value().isEmpty());
    EXPECT_EQ(log.lines(),
        (QStringList {"[Murmelink] Deleted model: base", "[Murmelink] Deleted model: small",
            "[Murmelink] Deleted model: medium"}));
}

TEST_F(ModelManagerHubTest, ARefusedDeleteKeepsTheSizeWhileItsFolderStaysAndSaysWhy)
{
    ASSERT_TRUE(makeFile(runtime->modelFolder(baseModel) + "/MelSpectrogram.mlmodelc/weights/weight.bin", 10));
    ASSERT_TRUE(makeFile(runtime->modelFolder("openai_whisper-small") + "/MelSpectrogram.mlmodelc/coremldata.bin"));
    const QString refusal = QStringLiteral("Could not remove everything in the folder.");
    // The third argument stands in for the folder removal and returns an error text, here for
    // every path. The manager is made before the small folder is removed, so it still lists both
    // sizes.
    ModelManager manager(*runtime, clock, [&](const QString&) { return std::optional<QString>(refusal); });
    // Gone since the manager looked: nothing is left to keep.
    ASSERT_TRUE(QDir(runtime->modelFolder("openai_whisper-small")).removeRecursively());

    EXPECT_EQ(manager.deleteModel(WhisperModelSize::base), refusal);
    // The remover would refuse this one too, but a refusal counts only while the folder is still
    // there, so the size is forgotten and the delete succeeds.
    EXPECT_EQ(manager.deleteModel(WhisperModelSize::small), std::nullopt);

    EXPECT_EQ(manager.downloadedModels.value(), QSet<QString> {"base"});
    EXPECT_EQ(manager.modelSizeText(WhisperModelSize::base), "0 MB");
    EXPECT_EQ(log.lines(),
        (QStringList {"[Murmelink] Failed to delete model: base: " + refusal, "[Murmelink] Deleted model: small"}));
}

// The manager against a scripted runtime, for the runtime's failures and for timing.
class ModelManagerScriptedTest : public ::testing::Test
{
protected:
    // Installs a hook that runs before each scripted load and waits if a gate is registered for
    // that model. Models without a gate load without waiting.
    ModelManagerScriptedTest()
    {
        runtime.beforeLoad = [this](const QString& modelName) -> QCoro::Task<> {
            if (auto gate = gates.find(modelName); gate != gates.end()) {
                co_await gate->second->wait();
            }
        };
    }

    // Call this before starting the download, since the hook looks the gate up when the load
    // begins. A second call for the same name destroys the earlier gate and with it any reference
    // handed out.
    testing_support::Gate& holdLoad(const QString& modelName)
    {
        auto& gate = gates[modelName];
        gate = std::make_unique<testing_support::Gate>();
        return *gate;
    }

    QTemporaryDir root;
    // Built from the path of root, so root has to stay declared above it.
    platform::ScriptedWhisperRuntime runtime {root.path()};
    std::map<QString, std::unique_ptr<testing_support::Gate>> gates;
    platform::FakeClock clock;
    testing_support::LogCapture log;
};

TEST_F(ModelManagerScriptedTest, AFailedDownloadThrowsTheRuntimesErrorUnchangedAndReturnsToIdle)
{
    runtime.loadErrors["openai_whisper-small"] = "No space left on the device for openai_whisper-small.";
    ModelManager manager(runtime, clock);
    const QDateTime startedAt = clock.now();
    DownloadOutcome outcome;
    auto& gate = holdLoad("openai_whisper-small");
    collect(manager.downloadModel(WhisperModelSize::small), outcome);
    // Two ticks pass while the load is held, so the test can show that a failure keeps the last
    // readout and start time instead of resetting them.
    clock.advance(2s);
    gate.open();

    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));
    EXPECT_EQ(outcome.error, "No space left on the device for openai_whisper-small.");
    EXPECT_EQ(manager.downloadingModel.value(), std::nullopt);
    EXPECT_FALSE(manager.isDownloaded(WhisperModelSize::small));
    EXPECT_EQ(clock.pendingWorkCount(), 0);
    EXPECT_EQ(manager.downloadStartTime.value(), startedAt);
    EXPECT_EQ(manager.downloadElapsed.value(), 2.0);
    // Comparing the whole log shows that a failed download adds no ready line; the error reaches
    // the caller only as the exception.
    EXPECT_EQ(log.lines(), QStringList {"[Murmelink] Downloading model: openai_whisper-small"});
    ASSERT_EQ(runtime.requests.size(), 1u);
    EXPECT_TRUE(runtime.requests[0].options.downloadAllowed);
    EXPECT_TRUE(runtime.requests[0].options.verbose);
}

// Downloads may overlap, but they share one marker, start time and timer. The newest start owns
// the readout, and whichever download ends first clears it.
TEST_F(ModelManagerScriptedTest, ASecondDownloadTakesOverTheReadoutAndTheFirstToEndStopsIt)
{
    ModelManager manager(runtime, clock);
    auto& tinyGate = holdLoad("openai_whisper-tiny");
    auto& baseGate = holdLoad("openai_whisper-base");
    DownloadOutcome tiny;
    DownloadOutcome base;

    collect(manager.downloadModel(WhisperModelSize::tiny), tiny);
    clock.advance(2s);
    EXPECT_EQ(manager.downloadElapsed.value(), 2.0);
    const QDateTime secondStart = clock.now();
    collect(manager.downloadModel(WhisperModelSize::base), base);
    EXPECT_EQ(manager.downloadingModel.value(), "base");
    EXPECT_EQ(manager.downloadStartTime.value(), secondStart);
    EXPECT_EQ(manager.downloadElapsed.value(), 0.0);
    EXPECT_EQ(clock.pendingWorkCount(), 1) << "one timer, restarted";
    clock.advance(1s);
    EXPECT_EQ(manager.downloadElapsed.value(), 1.0);

    baseGate.open();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return base.finished; }));
    // The marker is cleared although the tiny download is still held at its gate.
    EXPECT_EQ(manager.downloadingModel.value(), std::nullopt);
    EXPECT_EQ(clock.pendingWorkCount(), 0);
    EXPECT_TRUE(manager.isDownloaded(WhisperModelSize::base));
    EXPECT_FALSE(manager.isDownloaded(WhisperModelSize::tiny));

    tinyGate.open();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return tiny.finished; }));
    // The tiny download had lost the readout long before it ended, yet its size is still recorded.
    EXPECT_EQ(manager.downloadedModels.value(), (QSet<QString> {"tiny", "base"}));
}

TEST_F(ModelManagerScriptedTest, TheReadoutOfAnotherOnDeviceDownloadTicksLikeAWhisperDownload)
{
    ModelManager manager(runtime, clock);
    // The marker can be driven without downloadModel, using a name that is no Whisper size. Ending
    // it stops the timer and adds nothing to the downloaded set.
    manager.beginDownloadMarker("parakeet-v3");
    clock.advance(3s);
    EXPECT_EQ(manager.downloadingModel.value(), "parakeet-v3");
    EXPECT_EQ(manager.downloadElapsed.value(), 3.0);
    manager.endDownloadMarker();
    EXPECT_EQ(manager.downloadingModel.value(), std::nullopt);
    EXPECT_EQ(clock.pendingWorkCount(), 0);
    EXPECT_TRUE(manager.downloadedModels.value().isEmpty());
}

TEST_F(ModelManagerScriptedTest, AManagerGoneDuringADownloadLeavesNothingBehindToTick)
{
    auto manager = std::make_unique<ModelManager>(runtime, clock);
    auto& gate = holdLoad("openai_whisper-base");
    DownloadOutcome outcome;
    collect(manager->downloadModel(WhisperModelSize::base), outcome);
    // Destroys the manager while its download is suspended at the gate. The clock step that
    // follows would fire a timer left behind, and opening the gate resumes the download without
    // its manager, which still has to finish without an error.
    manager.reset();

    clock.advance(3s);
    gate.open();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

}  // namespace
