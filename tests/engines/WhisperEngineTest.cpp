/*
 * Runs WhisperEngine on a scripted runtime whose recognizers note the sample count and options of
 * a transcription and answer from a list, then with a fallback. While a dictation runs, the engine
 * transcribes everything recorded so far every two seconds of fake time and reports it as a
 * preview; the stop transcribes the whole recording once more and delivers that as final. Gates
 * hold a load or a transcription midway, so a test can place a stop, a start or an unload at that
 * point. The tests then compare calls, reports and log lines.
 */
#include "OnDeviceEngineFixture.h"

#include "engines/WhisperEngine.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "support/Gate.h"

#include <map>

namespace {

using namespace std::chrono_literals;
using platform::WhisperDecodingOptions;
using Task = platform::WhisperDecodingOptions::Task;
using quillorna::WhisperEngine;
using quillorna::WhisperModelSize;

// The name under which the runtime knows the model. The engine calls the same size "base", so
// gates, load errors and recognizers are looked up with this long form, while loadModel and
// loadedModelName use the short one.
const QString whisperBaseModel = QStringLiteral("openai_whisper-base");

class WhisperEngineTest : public testing_support::OnDeviceEngineFixture<WhisperEngine>
{
protected:
    void SetUp() override
    {
        OnDeviceEngineFixture::SetUp();
        // The gate is looked up when a load begins, not here, so a test can add one after SetUp as
        // long as it does so before the load. A model without a gate loads straight through.
        runtime.beforeLoad = [this](const QString& modelName) -> QCoro::Task<> {
            if (auto gate = loadGates.find(modelName); gate != loadGates.end()) {
                co_await gate->second->wait();
            }
        };
        engine = std::make_unique<WhisperEngine>(capture, settings, runtime, clock);
        log.clear();
    }

    // Can be called before the engine has loaded anything: the tests script the answers first, and
    // the later start uses this same recognizer.
    std::shared_ptr<platform::ScriptedWhisperRecognizer> recognizer(const QString& model = whisperBaseModel)
    {
        return runtime.recognizer(model);
    }

    // Holds the transcriptions of `model` until the returned gate opens.
    testing_support::Gate& holdTranscriptions(const QString& model = whisperBaseModel)
    {
        auto gate = std::make_shared<testing_support::Gate>();
        // The fixture keeps a share of the gate because a test may clear beforeAnswer while a
        // transcription is still waiting. That can destroy the hook together with its own share,
        // and the returned reference must stay valid too.
        transcriptionGates.push_back(gate);
        recognizer(model)->beforeAnswer = [gate]() -> QCoro::Task<> { co_await gate->wait(); };
        return *gate;
    }

    // Previews and final passes appear together in the order they were begun, including those
    // still held by a gate.
    std::vector<std::size_t> sampleCounts(const QString& model = whisperBaseModel)
    {
        std::vector<std::size_t> counts;
        for (const auto& call : recognizer(model)->calls) {
            counts.push_back(call.sampleCount);
        }
        return counts;
    }

    platform::ScriptedWhisperRuntime runtime {root.path()};
    // Keyed by the runtime's long model name.
    std::map<QString, std::unique_ptr<testing_support::Gate>> loadGates;
    std::vector<std::shared_ptr<testing_support::Gate>> transcriptionGates;
};

TEST_F(WhisperEngineTest, ADictationPreviewsEveryTwoSecondsAndTheStopDeliversTheFinalText)
{
    // Two answers for the two previews. The final pass finds the list used up and gets the
    // fallback, whose outer spaces must be gone from the delivered text.
    recognizer()->answers = {{{" hello "}}, {{"hello world"}}};
    recognizer()->fallbackAnswer = {{" Hello world. "}};

    ASSERT_EQ(start(), std::nullopt);
    EXPECT_TRUE(engine->isTranscribing());
    EXPECT_EQ(audio()->tapBufferFrames(), 8192);
    EXPECT_TRUE(log.contains("[Murmelink] Loading Whisper model: openai_whisper-base..."));
    EXPECT_TRUE(log.contains("[Murmelink] Whisper model ready: base"));
    EXPECT_TRUE(log.contains("[Murmelink] Whisper capture started (task: transcribe)"));

    // At 16,000 samples a second this is exactly one second, and a preview needs more than that.
    // The single sample added below tips it over.
    speak(16'000);
    advance(2s);
    EXPECT_EQ(sampleCounts(), std::vector<std::size_t> {}) << "exactly one second of audio makes no preview";
    speak(1);
    // The new sample does not start a preview at once. The next one is due four seconds after the
    // start, so 1,999 ms are still too early and one more is enough.
    advance(1999ms);
    EXPECT_EQ(sampleCounts(), std::vector<std::size_t> {});
    advance(1ms);
    EXPECT_EQ(sampleCounts(), std::vector<std::size_t> {16'001});
    speak(8'000);
    advance(2s);
    EXPECT_EQ(sampleCounts(), (std::vector<std::size_t> {16'001, 24'001})) << "each preview takes everything so far";

    EXPECT_EQ(stop(), "Hello world.");
    EXPECT_FALSE(engine->isTranscribing());
    EXPECT_FALSE(audio()->isRunning());
    // The final pass does not build on the previews: it takes all 24,001 samples again, although
    // the last preview had the same ones.
    EXPECT_EQ(sampleCounts(), (std::vector<std::size_t> {16'001, 24'001, 24'001}));
    EXPECT_EQ(reported, (std::vector<Reported> {{"hello", false}, {"hello world", false}, {"Hello world.", true}}));
    EXPECT_EQ(log.linesStartingWith("[Murmelink][whisper]"),
        (QStringList {"[Murmelink][whisper] partial emit len=5", "[Murmelink][whisper] partial emit len=11",
            "[Murmelink][whisper] final transcribe starting (samples=24001)",
            "[Murmelink][whisper] final transcribe completed (+0.00s)", "[Murmelink][whisper] final emit len=12"}));
    // Long enough for five more previews. The empty list of pending work shows that the timer
    // itself is gone, not merely idle.
    advance(10s);
    EXPECT_EQ(recognizer()->calls.size(), 3u) << "no preview after the stop";
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(WhisperEngineTest, TheSpokenLanguageAndTheTaskReachTheDecoder)
{
    struct Case {
        std::optional<QString> hint;
        std::optional<QString> language;
    };
    // A hint is trimmed, put in lower case and cut at the region, so " DE " becomes "de" and
    // "pt-BR" becomes "pt". No hint, an empty one and "auto" in either case shown leave the
    // language open.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"auto", std::nullopt},
        {"AUTO", std::nullopt},
        {"", std::nullopt},
        {"pt-BR", "pt"},
        {" DE ", "de"},
        {"zh", "zh"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.hint.value_or("(none)").toStdString());
        engine->inputLanguageHint = testCase.hint;
        // Ties the task to the case, so that both directions of the switch below are covered: the
        // first four start as transcribe, the last three as translate.
        engine->useTranslateTask = testCase.language.has_value();
        ASSERT_EQ(start(), std::nullopt);
        speak(20'000);
        advance(2s);
        // Changes both settings between the preview and the stop. The final pass must pick up the
        // new task but not the new language.
        engine->useTranslateTask = !engine->useTranslateTask;
        engine->inputLanguageHint = "fr";
        stop();
        const auto& calls = recognizer()->calls;
        ASSERT_GE(calls.size(), 2u);
        // The recognizer's calls pile up over the cases, so this round's preview and final pass
        // are the last two entries.
        const WhisperDecodingOptions& previewOptions = calls[calls.size() - 2].options;
        const WhisperDecodingOptions& finalOptions = calls.back().options;
        EXPECT_EQ(previewOptions.language, testCase.language);
        EXPECT_EQ(finalOptions.language, testCase.language) << "the language is fixed with the start";
        const Task atStart = testCase.language ? Task::translate : Task::transcribe;
        const Task atStop = testCase.language ? Task::transcribe : Task::translate;
        EXPECT_EQ(previewOptions.task, atStart) << "previews keep the task of the start";
        EXPECT_EQ(finalOptions.task, atStop) << "the final pass reads the task again";
    }
    EXPECT_TRUE(log.contains("[Murmelink] Whisper capture started (task: translate)"));
}

TEST_F(WhisperEngineTest, BlankAudioAndWhiteSpaceAreNeverDelivered)
{
    // One answer for each of the four previews: the marker for silence, white space, no text at
    // all, and a failure. None of them may reach the callback or end the dictation.
    recognizer()->answers = {{{"[BLANK_AUDIO]"}}, {{"  "}}, {{}}, {{}, QString("decoder failed")}};
    recognizer()->fallbackAnswer = {{" [BLANK_AUDIO] "}};
    ASSERT_EQ(start(), std::nullopt);
    speak(20'000);
    for (int preview = 0; preview < 4; ++preview) {
        advance(2s);
    }
    EXPECT_EQ(recognizer()->calls.size(), 4u);
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(reported, std::vector<Reported> {});
    EXPECT_EQ(log.linesStartingWith("[Murmelink][whisper] final emit").size(), 0);

    // A stop without samples transcribes nothing.
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(stop(), std::nullopt);
    // Four previews and one final pass from the first dictation. The second recorded no samples,
    // so its stop adds nothing.
    EXPECT_EQ(recognizer()->calls.size(), 5u);
    EXPECT_EQ(log.linesStartingWith("[Murmelink][whisper] final transcribe starting").size(), 1);
}

TEST_F(WhisperEngineTest, LoadingTwiceUnloadingAndAStartDuringAnotherLoad)
{
    auto& gate = *(loadGates[whisperBaseModel] = std::make_unique<testing_support::Gate>());
    auto first = std::make_shared<Outcome>();
    watchTask(engine->loadModel("base"), first);
    EXPECT_TRUE(engine->isLoading());
    auto second = std::make_shared<Outcome>();
    watchTask(engine->loadModel("base"), second);
    // Checked without running the event loop in between, so the second load must have ended within
    // the call itself and not waited for the first.
    EXPECT_TRUE(second->finished) << "a load under way makes a second one return at once";
    EXPECT_EQ(start(), "Whisper model not loaded.");
    EXPECT_TRUE(hardware.engines().empty()) << "the microphone never opened";
    // The second load and the refused start asked the runtime for nothing.
    EXPECT_EQ(runtime.requests.size(), 1u);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return first->finished; }));
    EXPECT_EQ(engine->loadedModelName(), "base");
    log.clear();
    auto again = std::make_shared<Outcome>();
    watchTask(engine->loadModel("base"), again);
    EXPECT_TRUE(again->finished);
    EXPECT_EQ(log.lines(), QStringList {}) << "the loaded size returns at once, silently";

    engine->unloadModel();
    EXPECT_EQ(engine->loadedModelName(), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList {"[Murmelink] Whisper model unloaded"});
    // With no model held, the start loads the size chosen in the settings by itself. It is the one
    // that supplies the model kept after the failed load further down.
    settings.setSelectedWhisperModel(WhisperModelSize::largeTurbo);
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(engine->loadedModelName(), "large-v3_turbo");
    EXPECT_TRUE(log.contains("[Murmelink] Loading Whisper model: openai_whisper-large-v3_turbo..."));

    runtime.loadErrors["openai_whisper-small"] = "The model hub has no model named openai_whisper-small.";
    auto failed = std::make_shared<Outcome>();
    watchTask(engine->loadModel("small"), failed);
    ASSERT_TRUE(waitUntil([&] { return failed->finished; }));
    EXPECT_EQ(failed->failure, "The model hub has no model named openai_whisper-small.");
    EXPECT_FALSE(engine->isLoading());
    EXPECT_EQ(engine->loadedModelName(), "large-v3_turbo") << "a failed load keeps the model held";
}

TEST_F(WhisperEngineTest, AStartStopsTheRunningDictationBeforeItLoads)
{
    recognizer()->fallbackAnswer = {{"first dictation"}};
    ASSERT_EQ(start(), std::nullopt);
    speak(20'000);
    // Without this the second start would find the model already held and write no loading line to
    // compare the order with. The running dictation keeps its recognizer and can still be
    // finished.
    engine->unloadModel();
    log.clear();

    std::vector<Reported> second;
    ASSERT_EQ(start([&](const QString& text, bool isFinal) { second.push_back({text, isFinal}); }), std::nullopt);

    const QStringList lines = log.lines();
    const auto stopAt = lines.indexOf("[Murmelink][whisper] final transcribe starting (samples=20000)");
    const auto loadAt = lines.indexOf("[Murmelink] Loading Whisper model: openai_whisper-base...");
    // A missing line gives -1, which would count as earlier than any other. Checking the stop line
    // on its own rules that out, and a missing load line fails the comparison by itself.
    ASSERT_GE(stopAt, 0);
    EXPECT_LT(stopAt, loadAt);
    EXPECT_EQ(reported, (std::vector<Reported> {{"first dictation", true}}));
    EXPECT_TRUE(second.empty()) << "the first dictation's text is not the second's";
    EXPECT_TRUE(engine->isTranscribing());
}

TEST_F(WhisperEngineTest, AModelChangeDuringADictationDoesNotLoseIt)
{
    recognizer()->fallbackAnswer = {{"kept with its model"}};
    ASSERT_EQ(start(), std::nullopt);
    speak(20'000);
    // Takes the model from the engine and then changes the choice. Both calls counted below, one
    // preview and the final pass, still go to the base recognizer, and the new size is loaded by
    // the next start.
    engine->unloadModel();
    settings.setSelectedWhisperModel(WhisperModelSize::small);
    advance(2s);
    EXPECT_EQ(recognizer()->calls.size(), 1u) << "previews go on with the model of the start";

    EXPECT_EQ(stop(), "kept with its model");
    EXPECT_EQ(recognizer()->calls.size(), 2u);

    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(engine->loadedModelName(), "small") << "the next dictation loads the new choice";
    stop();
}

TEST_F(WhisperEngineTest, APreviewThatEndsAfterItsStopReachesNoDictation)
{
    recognizer()->answers = {{{"late preview"}}};
    recognizer()->fallbackAnswer = {{"final"}};
    ASSERT_EQ(start(), std::nullopt);
    speak(20'000);
    // Set after the start and before the clock moves, so the preview is caught in the middle of
    // its transcription.
    auto& gate = holdTranscriptions();
    advance(2s);
    ASSERT_EQ(recognizer()->calls.size(), 1u);

    const auto stopping = launchStop();
    // A second call while the first is still held shows that the stop begins its final pass
    // without waiting for the preview.
    ASSERT_TRUE(waitUntil([&] { return recognizer()->calls.size() == 2; }));
    // Later transcriptions answer at once. The two already waiting still need the gate.
    recognizer()->beforeAnswer = nullptr;
    std::vector<Reported> next;
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return stopping->finished; }));
    ASSERT_EQ(start([&](const QString& text, bool isFinal) { next.push_back({text, isFinal}); }), std::nullopt);
    settle();

    EXPECT_EQ(stopping->text, "final");
    EXPECT_EQ(reported, (std::vector<Reported> {{"final", true}}));
    EXPECT_TRUE(next.empty());
    // The 12 characters are those of "late preview", so it was the preview's text that was
    // dropped.
    EXPECT_TRUE(
        log.contains("[Murmelink][whisper] periodic transcribe finished post-stop — dropping late partial (12 chars)"));
}

TEST_F(WhisperEngineTest, AModelThisBuildCannotRunFailsTheStartBeforeTheMicrophoneOpens)
{
    recognizer()->unavailableReason = "Whisper transcription does not run here.";
    EXPECT_EQ(start(), "Whisper transcription does not run here.");
    EXPECT_TRUE(hardware.engines().empty());
    EXPECT_FALSE(engine->isTranscribing());
    EXPECT_EQ(start(), "Whisper transcription does not run here.") << "also with the model held from before";
    // The first start already got the model from the runtime and the engine kept it. The second
    // fails on the reason the recognizer gives, with no new request.
    EXPECT_EQ(runtime.requests.size(), 1u);
}

TEST_F(WhisperEngineTest, RestartingTheCaptureKeepsTheSamplesAndLogsEachStep)
{
    auto restart = [&] {
        auto outcome = std::make_shared<Outcome>();
        watchTask(engine->restartCapture(), outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome->finished; }));
    };
    // With no dictation running, a restart logs that it was skipped and leaves the hardware alone.
    restart();
    EXPECT_EQ(log.lines(),
        (QStringList {"[Quillorna][whisper] restartCapture enter",
            "[Quillorna][whisper] restartCapture skipped because capture is inactive"}));

    recognizer()->fallbackAnswer = {{"both halves"}};
    ASSERT_EQ(start(), std::nullopt);
    speak(10'000);
    log.clear();
    restart();
    EXPECT_EQ(log.linesStartingWith("[Quillorna][whisper] restartCapture"),
        (QStringList {"[Quillorna][whisper] restartCapture enter", "[Quillorna][whisper] restartCapture exit"}));
    // One audio engine from the start and one from the restart, so the capture was really opened
    // anew.
    EXPECT_EQ(hardware.engines().size(), 2u);
    speak(10'000);
    EXPECT_EQ(stop(), "both halves");
    // The 10,000 samples from before the restart and the 10,000 after it reach one final pass. The
    // clock never moves in this test, so no preview comes before it.
    EXPECT_EQ(sampleCounts(), std::vector<std::size_t> {20'000});
}

}  // namespace
