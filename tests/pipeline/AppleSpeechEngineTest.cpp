/*
 * Runs the speech engine against a scripted recognizer and scripted audio hardware, on a clock the
 * tests advance themselves, so waits such as the 1.5 s stop limit are measured exactly and cost no
 * real time. A test sets up the script, starts a session, plays results, errors or device changes
 * into it, and stops. It then compares what the callback collected, what the stop returned, and
 * the state of the audio engine. The scripted objects are shared by all sessions within one test,
 * so settings and counts carry over from one start to the next.
 */
#include "AudioCaptureFixture.h"

#include "pipeline/AppleSpeechEngine.h"
#include "platform/SerialQueue.h"
#include "platform/scripted/ScriptedSpeechRecognition.h"

namespace {

using namespace std::chrono_literals;
using platform::ScriptedStart;
using testing_support::AudioCaptureFixture;

class AppleSpeechEngineTest : public AudioCaptureFixture
{
protected:
    // One callback call, with its text exactly as delivered. The stop's text is trimmed, so the
    // two can differ for the same result.
    struct Reported {
        QString text;
        bool isFinal;
        friend bool operator==(const Reported&, const Reported&) = default;
    };

    // Starts a session and runs until its start ended; the failure, if any.
    std::optional<QString> start(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
    {
        // The callback appends to a list that a new start does not clear. A test with several
        // sessions therefore has to look at the last entry or compare sizes.
        return runToEnd(engine.startTranscription(locale, [this](const QString& text, bool isFinal) {
            reported.push_back({text, isFinal});
        }));
    }

    // Stops and runs until the stop returned; its text.
    std::optional<QString> stop()
    {
        std::optional<QString> text;
        bool returned = false;
        stopAndKeep(text, returned);
        EXPECT_TRUE(driveUntil([&] { return returned; }));
        return text;
    }

    // Two outputs, because an empty optional is a valid answer: only the flag tells "finished
    // without text" from "still waiting". A QCoro task starts running when called and goes on
    // after its handle is dropped, so both referenced variables must live until the flag is set.
    QCoro::Task<> stopAndKeep(std::optional<QString>& text, bool& returned)
    {
        text = co_await engine.stopTranscription();
        returned = true;
    }

    // Null until a first capture creates an engine, and a different object once a capture is
    // rebuilt. Keep the pointer beforehand to examine the older engine afterwards.
    std::shared_ptr<platform::ScriptedAudioEngine> audio() const { return hardware.lastEngine(); }

    // Declared before the engine, which is constructed from it; members are built in declaration
    // order.
    platform::ScriptedSpeechRecognition speech;
    quillorna::AppleSpeechEngine engine {capture, speech, clock};
    std::vector<Reported> reported;
};

TEST_F(AppleSpeechEngineTest, PartialTextThenTheFinalTextWhichTheStopReturnsTrimmed)
{
    // The final result arrives on a later turn, once the stop ended the audio.
    speech.finalTextOnEndAudio = QStringLiteral("  send the report\n");
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_TRUE(engine.isTranscribing());
    EXPECT_EQ(audio()->tapBufferFrames(), 1024);
    EXPECT_TRUE(audio()->isRunning());
    const auto session = speech.lastSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->request->shouldReportPartialResults);
    EXPECT_TRUE(session->request->requiresOnDeviceRecognition);

    // The tap feeds the request the buffers as they come, unconverted.
    EXPECT_TRUE(audio()->deliverFrames(1024));
    EXPECT_TRUE(audio()->deliverFrames(1024));
    EXPECT_EQ(session->request->appendedBufferCount(), 2);

    session->deliverResult("send the", false);
    EXPECT_EQ(stop(), "send the report");
    // The callback gets the final text with its blanks and line break; trimming happens only in
    // what the stop returns.
    EXPECT_EQ(reported, (std::vector<Reported> {{"send the", false}, {"  send the report\n", true}}));
    EXPECT_TRUE(session->request->isAudioEnded());
    EXPECT_TRUE(session->isReleased);
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_FALSE(audio()->hasTap());
    EXPECT_EQ(audio()->observerCount(), 0);
    EXPECT_FALSE(engine.isTranscribing());
    // The stop did not need its time limit.
    EXPECT_LT(fakeSeconds(), 1.5);
}

TEST_F(AppleSpeechEngineTest, WhatTheStopReturnsWhenTheRecognizerGivesLittleOrNothing)
{
    struct Case {
        const char* name;
        std::vector<QString> partials;
        std::optional<QString> finalText;
        std::optional<QString> returned;
        // Clock time between calling the stop and its return, not the length of the session.
        double waitedSeconds;
    };
    // Without a final text the recognizer stays silent after the audio ends, so the stop waits out
    // its 1.5 s. A final text of blanks does end the wait at once, but trims to nothing and so
    // counts as no text.
    const Case cases[] = {
        {"no text at all", {}, std::nullopt, std::nullopt, 1.5},
        {"only blanks", {}, QStringLiteral(" \n "), std::nullopt, 0},
        {"no final: the last partial after 1.5 s", {"send", "send the"}, std::nullopt, QStringLiteral("send the"), 1.5},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        speech.finalTextOnEndAudio = testCase.finalText;
        ASSERT_EQ(start(), std::nullopt);
        // Each partial replaces the one before: after "send" and "send the" the stop returns "send
        // the", not both joined.
        for (const QString& partial : testCase.partials) {
            speech.lastSession()->deliverResult(partial, false);
        }
        const double stopBegan = fakeSeconds();
        EXPECT_EQ(stop(), testCase.returned);
        // The tolerance leaves room for noticing the return slightly late: a 1.5 s wait passes
        // from 1.39 to 1.61 s.
        EXPECT_NEAR(fakeSeconds() - stopBegan, testCase.waitedSeconds, 0.11);
    }
}

TEST_F(AppleSpeechEngineTest, AFinalResultDuringDictationEndsCaptureAndTheStopReturnsItAtOnce)
{
    ASSERT_EQ(start(), std::nullopt);
    speech.lastSession()->deliverResult("all done", true);
    EXPECT_EQ(reported.back(), (Reported {"all done", true}));
    EXPECT_FALSE(engine.isTranscribing());
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_FALSE(audio()->hasTap());
    // With the tap removed nobody takes the buffer, so the delivery reports false.
    EXPECT_FALSE(audio()->deliverFrames(1024));

    const double stopBegan = fakeSeconds();
    EXPECT_EQ(stop(), "all done");
    // Exact equality is intended: the text is already final, so the clock must not move at all.
    EXPECT_EQ(fakeSeconds(), stopBegan);
}

TEST_F(AppleSpeechEngineTest, ARecognitionErrorEndsCaptureQuietlyAndKeepsTheText)
{
    ASSERT_EQ(start(), std::nullopt);
    speech.lastSession()->deliverResult("half a sentence", false);
    speech.lastSession()->deliverError("The recognizer stopped.");
    EXPECT_FALSE(audio()->isRunning());
    // Still the one partial: the error reaches the callback neither as a text nor as a repeated,
    // final version of it.
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(stop(), "half a sentence");
}

TEST_F(AppleSpeechEngineTest, TheRecognizerFollowsTheLocaleOrFallsBackToTheUsersLanguage)
{
    speech.languages = {"en", "fr"};
    ASSERT_EQ(start(QLocale(QLocale::French, QLocale::France)), std::nullopt);
    EXPECT_EQ(engine.recognizer()->locale().name(), "fr_FR");
    stop();

    // German is not among the recognizer's languages, so the same start succeeds with en_US
    // instead of failing.
    ASSERT_EQ(start(QLocale(QLocale::German, QLocale::Germany)), std::nullopt);
    EXPECT_EQ(engine.recognizer()->locale().name(), "en_US");
    stop();
}

TEST_F(AppleSpeechEngineTest, PreloadLoadsTheModelOfTheRecognizerAStartWouldUse)
{
    speech.languages = {"en", "fr"};
    EXPECT_EQ(runToEnd(engine.preloadModel(QLocale(QLocale::French, QLocale::France))), std::nullopt);
    EXPECT_EQ(runToEnd(engine.preloadModel(QLocale(QLocale::German, QLocale::Germany))), std::nullopt);
    ASSERT_EQ(speech.loadedModels.size(), 2u);
    EXPECT_EQ(speech.loadedModels[0].name(), "fr_FR");
    EXPECT_EQ(speech.loadedModels[1].name(), "en_US");
    // Nothing is captured or recognized by a pre-load.
    EXPECT_FALSE(audio());
    EXPECT_TRUE(speech.sessions.empty());

    // A model that does not load, or no recognizer at all, fails the pre-load.
    speech.modelLoads = false;
    EXPECT_EQ(runToEnd(engine.preloadModel(QLocale(QLocale::French, QLocale::France))),
        QStringLiteral("Speech recognizer unavailable"));
    speech.modelLoads = true;
    speech.isAvailable = false;
    EXPECT_EQ(runToEnd(engine.preloadModel(QLocale(QLocale::French, QLocale::France))),
        QStringLiteral("Speech recognizer unavailable"));
    // Neither failed call added a model, so the count stays at the two loaded above.
    EXPECT_EQ(speech.loadedModels.size(), 2u);
}

TEST_F(AppleSpeechEngineTest, NoPermissionOrNoRecognizerFailsTheStartBeforeAnyCapture)
{
    struct Case {
        const char* name;
        platform::SpeechAuthorizationStatus authorization;
        QStringList languages;
        bool isAvailable;
        QString error;
    };
    using Status = platform::SpeechAuthorizationStatus;
    // Each row breaks one condition and leaves the others good, so the expected error can be
    // traced to that condition.
    const Case cases[] = {
        {"denied", Status::denied, {"en"}, true, "Speech recognition not authorized"},
        {"restricted", Status::restricted, {"en"}, true, "Speech recognition not authorized"},
        {"not determined", Status::notDetermined, {"en"}, true, "Speech recognition not authorized"},
        {"no recognizer for any language", Status::authorized, {}, true, "Speech recognizer unavailable"},
        {"recognizer unavailable", Status::authorized, {"en"}, false, "Speech recognizer unavailable"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        speech.authorization = testCase.authorization;
        speech.languages = testCase.languages;
        speech.isAvailable = testCase.isAvailable;
        const int requestsBefore = speech.authorizationRequests;
        EXPECT_EQ(start(), testCase.error);
        // Permission is asked for again on each start, including the rows where it is granted and
        // the recognizer is what fails.
        EXPECT_EQ(speech.authorizationRequests, requestsBefore + 1);
        EXPECT_EQ(hardware.engines().size(), 0u);
        EXPECT_FALSE(engine.isTranscribing());
    }
}

TEST_F(AppleSpeechEngineTest, AMicrophoneThatNeverStartsFailsTheStartAndStaysOff)
{
    // One start tries the device five times before giving up. An unscripted start succeeds, so
    // with only four failures queued the fifth try would work and no error would come back.
    for (int attempt = 0; attempt < 5; ++attempt) {
        hardware.queueStarts({ScriptedStart::failing("No audio input device is available.")});
    }
    EXPECT_EQ(start(), "No audio input device is available.");
    EXPECT_FALSE(engine.isTranscribing());
    EXPECT_FALSE(engine.isCapturing());
    // A device that shows up later does not bring the failed capture back.
    EXPECT_EQ(audio()->observerCount(), 0);
    EXPECT_FALSE(audio()->hasTap());
    audio()->postConfigurationChange();
    // Still the five tries of the failed start; the configuration change caused no sixth.
    EXPECT_EQ(audio()->startCalls, 5);
    EXPECT_EQ(stop(), std::nullopt);

    // The next start works.
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_TRUE(audio()->isRunning());
}

TEST_F(AppleSpeechEngineTest, AnEngineExceptionDuringReconfigurationRebuildsTheCaptureForTheSameRecognition)
{
    ASSERT_EQ(start(), std::nullopt);
    const auto session = speech.lastSession();
    const auto first = audio();
    // Applies to the next tap installation only: the one made by the reconfiguration raises, and
    // the one made by the rebuild goes through.
    hardware.raiseOnNextTapInstall = QStringLiteral("com.example.TapFailure");
    // Drops the lines of the start, so that the wait and the comparison below see just the
    // reconfiguration.
    log.clear();
    first->postConfigurationChange();
    ASSERT_TRUE(driveUntil([&] { return log.contains("[Quillorna][apple-speech] restartCapture exit"); }));

    // The prefix has no closing bracket on purpose, so it matches both the apple-speech and the
    // apple-speech-reconfig lines and checks their order together.
    EXPECT_EQ(log.linesStartingWith("[Quillorna][apple-speech"),
        (QStringList {"[Quillorna][apple-speech-reconfig] IO unit reconfig fired (#1) — native=48000Hz × 1ch",
            "[Quillorna][apple-speech-reconfig] Fatal AVAudioEngine exception: com.example.TapFailure — scripted "
            "failure",
            "[Quillorna][apple-speech] restartCapture enter", "[Quillorna][apple-speech] restartCapture exit"}));
    const auto second = audio();
    ASSERT_NE(first, second);
    EXPECT_TRUE(second->isRunning());
    EXPECT_EQ(first->observerCount(), 0);
    EXPECT_EQ(speech.sessions.size(), 1u);
    EXPECT_TRUE(second->deliverFrames(1024));
    // The buffer came from the new engine but is counted on the request of the original session,
    // so recognition went on across the rebuild.
    EXPECT_EQ(session->request->appendedBufferCount(), 1);
}

TEST_F(AppleSpeechEngineTest, ARestartIsSkippedWhenThereIsNothingToRestartOrOneIsUnderWay)
{
    log.clear();
    runToEnd(engine.restartCapture());
    EXPECT_EQ(log.lines(),
        (QStringList {"[Quillorna][apple-speech] restartCapture enter",
            "[Quillorna][apple-speech] restartCapture skipped because capture is inactive"}));

    ASSERT_EQ(start(), std::nullopt);
    // Keeps the first restart inside its engine start until released, so the second call is
    // certain to arrive in the middle of it.
    auto hold = std::make_shared<platform::StartHold>();
    hardware.queueStarts({ScriptedStart::held(hold)});
    log.clear();
    const auto first = launch(engine.restartCapture());
    ASSERT_TRUE(driveUntil([&] { return hardware.startsInProgress() == 1; }));
    runToEnd(engine.restartCapture());
    hold->release();
    ASSERT_TRUE(driveUntil([&] { return first->finished; }));
    // Both calls log their entry, but the second returns at the check for a running restart. The
    // single exit line belongs to the first.
    EXPECT_EQ(log.linesStartingWith("[Quillorna][apple-speech] restartCapture"),
        (QStringList {"[Quillorna][apple-speech] restartCapture enter",
            "[Quillorna][apple-speech] restartCapture enter",
            "[Quillorna][apple-speech] restartCapture already in progress",
            "[Quillorna][apple-speech] restartCapture exit"}));
    EXPECT_TRUE(audio()->isRunning());
}

TEST_F(AppleSpeechEngineTest, AnEarlierStopsTimerNeverEndsTheNextStopsWait)
{
    speech.finalTextOnEndAudio = QStringLiteral("first");
    ASSERT_EQ(start(), std::nullopt);
    speech.lastSession()->deliverResult("fir", false);
    // The final result comes at once; the stop's 1.5 s timer is still pending.
    EXPECT_EQ(stop(), "first");
    const double firstStop = fakeSeconds();

    // Without a scripted final text the second stop has to wait, which gives the older timer a
    // chance to interfere.
    speech.finalTextOnEndAudio.reset();
    ASSERT_EQ(start(), std::nullopt);
    const auto second = speech.lastSession();
    second->deliverResult("seco", false);
    // Places the second stop about 1 s after the first. The first timer is then due at about 1.5 s
    // and the second at about 2.5 s, so the check at 1.7 s falls between them.
    driveFor(1s);
    std::optional<QString> text;
    bool returned = false;
    // Called directly because stop() would drive the clock until the return, leaving no moment to
    // look in between.
    stopAndKeep(text, returned);
    // The first stop's timer falls due in here.
    driveUntil([&] { return fakeSeconds() >= firstStop + 1.7; });
    EXPECT_FALSE(returned);
    second->deliverResult("second", true);
    ASSERT_TRUE(driveUntil([&] { return returned; }));
    EXPECT_EQ(text, "second");
}

TEST_F(AppleSpeechEngineTest, ALateResultOfAReleasedRecognitionLeavesTheNextSessionAlone)
{
    ASSERT_EQ(start(), std::nullopt);
    const auto first = speech.lastSession();
    EXPECT_EQ(stop(), std::nullopt);
    // The list spans both sessions, so the late result is detected by growth rather than by an
    // empty list.
    const size_t reportedBefore = reported.size();

    ASSERT_EQ(start(), std::nullopt);
    // Were these taken for the current session, the final result would add a report and end its
    // capture, as a final result during dictation does.
    first->deliverResult("ghost", true);
    first->deliverError("gone");
    EXPECT_EQ(reported.size(), reportedBefore);
    EXPECT_TRUE(engine.isTranscribing());
    EXPECT_TRUE(audio()->isRunning());
    // Shows that the new session is still connected after the stale result and error were ignored.
    speech.lastSession()->deliverResult("real", true);
    EXPECT_EQ(stop(), "real");
}

}  // namespace
