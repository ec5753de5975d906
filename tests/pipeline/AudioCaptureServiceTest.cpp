/*
 * Checks the audio capture service from the device list to the running engine, and the restarts it
 * makes when an engine's configuration changes. The first group calls the service directly and
 * reads back the scripted engine, the log and the fake clock; starts are scripted on the hardware
 * before the call that uses them, and held ones end when the test releases them. The second group
 * observes one running engine through CaptureActions, posts changes to it and waits on the log for
 * their handling, which happens on another queue. Log texts are compared literally, so rewording a
 * message breaks these tests.
 */
#include "AudioCaptureFixture.h"

#include "pipeline/AudioReconfiguration.h"

namespace {

using namespace std::chrono_literals;
using platform::ScriptedStart;
using platform::StartHold;
using quillorna::AudioInputDevice;
using testing_support::AudioCaptureFixture;

class AudioCaptureServiceTest : public AudioCaptureFixture
{
};

// A device counts as an input when it has an input channel, an identifier and a name. Of the five
// here only 7 and 3 pass, and they keep that order instead of being sorted by id.
TEST_F(AudioCaptureServiceTest, ListsInputsInTheSystemsOrderAndSkipsWhatIsNoUsableInput)
{
    hardware.deviceList = {
        device(7, "usb-mic", "USB Microphone"),
        device(2, "speakers", "Speakers", 0),
        device(9, std::nullopt, "No identifier"),
        device(4, "no-name", std::nullopt),
        device(3, "built-in", "Built-in Microphone", 2),
    };
    EXPECT_EQ(capture.inputDevices(),
        (QList<AudioInputDevice> {{7, "usb-mic", "USB Microphone"}, {3, "built-in", "Built-in Microphone"}}));
    // The lookup matches the whole identifier, case included: "Built-in" finds nothing although
    // "built-in" is there. Devices missing from the input list, such as the speakers, are not
    // found either.
    EXPECT_EQ(capture.deviceIDForUID("built-in"), 3u);
    EXPECT_EQ(capture.deviceIDForUID("speakers"), std::nullopt);
    EXPECT_EQ(capture.deviceIDForUID("Built-in"), std::nullopt);

    // The scripted list still holds its entries, but a failed query has to look like a system
    // without devices rather than throw.
    hardware.deviceListFails = true;
    EXPECT_TRUE(capture.inputDevices().isEmpty());
    EXPECT_EQ(capture.deviceIDForUID("built-in"), std::nullopt);
}

TEST_F(AudioCaptureServiceTest, TheDefaultInputIsNamedByItsUniqueIdentifier)
{
    hardware.deviceList = {device(3, "built-in", "Built-in Microphone")};
    // No default, id 0 and an id that is not in the device list (5) give the same empty answer. An
    // identifier comes back when the id resolves to a listed device, as 3 does.
    EXPECT_EQ(capture.defaultInputDeviceUID(), std::nullopt);
    hardware.defaultDevice = 0;
    EXPECT_EQ(capture.defaultInputDeviceUID(), std::nullopt);
    hardware.defaultDevice = 3;
    EXPECT_EQ(capture.defaultInputDeviceUID(), "built-in");
    hardware.defaultDevice = 5;
    EXPECT_EQ(capture.defaultInputDeviceUID(), std::nullopt);
}

TEST_F(AudioCaptureServiceTest, SampleRatesAreTheRangeMaximaAscending)
{
    // A range counts by its upper end: 8000 to 48000 gives 48000, which sorts after the fixed
    // 44100. Equal maxima are kept, so device 4 yields 44100 twice. Device 5 has no ranges and
    // gives an empty list.
    hardware.sampleRates[3] = {{8000, 48000}, {44100, 44100}};
    hardware.sampleRates[4] = {{96000, 96000}, {44100, 44100}, {44100, 44100}};
    EXPECT_EQ(capture.availableSampleRates(3), (QList<double> {44100, 48000}));
    EXPECT_EQ(capture.availableSampleRates(4), (QList<double> {44100, 44100, 96000}));
    EXPECT_TRUE(capture.availableSampleRates(5).isEmpty());
}

TEST_F(AudioCaptureServiceTest, ChoosingADevicePointsTheInputAtItOrLeavesTheDefaultQuietly)
{
    hardware.deviceList = {device(3, "built-in", "Built-in Microphone"), device(7, "usb-mic", "USB Microphone")};
    hardware.defaultDevice = 3;
    hardware.sampleRates[7] = {{8000, 48000}, {44100, 44100}};
    hardware.nativeFormat = {48000, 2};

    // `result` holds the three statuses of the switch in the order the log prints them: uninit,
    // set, init. `selected` is the device the scripted engine was asked to use, which it records
    // even when the switch is refused.
    struct Case {
        const char* name;
        std::optional<QString> uid;
        platform::InputDeviceSwitch result;
        std::optional<std::uint32_t> selected;
        QStringList lines;
    };
    // The first two rows select and log nothing, so an unplugged choice behaves like no choice.
    // The last two differ in one status: -50 for set turns the final line from success to
    // incomplete, although uninit and init are 0.
    const Case cases[] = {
        {"no choice", std::nullopt, {}, std::nullopt, {}},
        {"unplugged device", QStringLiteral("gone"), {}, std::nullopt, {}},
        {"present device", QStringLiteral("usb-mic"), {}, 7,
            {"[Murmelink][setInputDevice] requested=usb-mic systemDefault=built-in availableRates=[44100, 48000] "
             "formatBefore=48000Hz×2ch",
                "[Murmelink][setInputDevice] uninit=0 set=0 init=0 formatAfter=48000Hz×2ch",
                "[Murmelink] Input device set to usb-mic (AU re-initialized)"}},
        {"refused switch", QStringLiteral("usb-mic"), {0, -50, 0}, 7,
            {"[Murmelink][setInputDevice] requested=usb-mic systemDefault=built-in availableRates=[44100, 48000] "
             "formatBefore=48000Hz×2ch",
                "[Murmelink][setInputDevice] uninit=0 set=-50 init=0 formatAfter=48000Hz×2ch",
                "[Murmelink] setInputDevice incomplete — engine may fall back to default device"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The whole log is compared for each row, so the lines of the row before must go.
        log.clear();
        hardware.switchResult = testCase.result;
        auto engine = hardware.makeEngine();
        capture.setInputDevice(testCase.uid, *engine);
        EXPECT_EQ(hardware.lastEngine()->selectedDevice, testCase.selected);
        EXPECT_EQ(log.lines(), testCase.lines);
    }
}

TEST_F(AudioCaptureServiceTest, SharedMicrophoneSetUpUsesTheStoredChoiceAndAlwaysSaysSo)
{
    hardware.deviceList = {device(7, "usb-mic", "USB Microphone")};
    auto engine = hardware.makeEngine();
    // Nothing is stored yet, so no device is selected, but bypass is still set and the line still
    // logged.
    capture.configureSharedMicrophone(*engine);
    EXPECT_EQ(hardware.lastEngine()->selectedDevice, std::nullopt);
    EXPECT_EQ(hardware.lastEngine()->bypass, true);
    EXPECT_EQ(log.lines(), QStringList {"[Quillorna] Audio session configured for shared mic access"});

    settings.setSelectedInputDeviceUID(QStringLiteral("usb-mic"));
    auto second = hardware.makeEngine();
    capture.configureSharedMicrophone(*second);
    EXPECT_EQ(hardware.lastEngine()->selectedDevice, 7u);
    // The log was not cleared and choosing the device adds lines of its own first, so just the
    // last line is compared.
    EXPECT_EQ(log.lines().last(), "[Quillorna] Audio session configured for shared mic access");
}

TEST_F(AudioCaptureServiceTest, AnEngineThatAlreadyRunsIsLeftAsItIs)
{
    auto engine = hardware.makeEngine();
    engine->start();
    EXPECT_EQ(runToEnd(capture.startAudioEngineWithRetries(engine, 5)), std::nullopt);
    // The one start is the test's own call above. Had the service started the running engine
    // again, the count would be 2.
    EXPECT_EQ(hardware.lastEngine()->startCalls, 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AudioCaptureServiceTest, FailedStartsAreRetriedWithAGrowingPause)
{
    // Three failures are queued for five attempts. The fourth start finds no script left and
    // succeeds.
    hardware.queueStarts(
        {ScriptedStart::failing("busy"), ScriptedStart::failing("busy"), ScriptedStart::failing("busy")});
    auto engine = hardware.makeEngine();
    EXPECT_EQ(runToEnd(capture.startAudioEngineWithRetries(engine, 5)), std::nullopt);
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(log.lines(),
        (QStringList {"[Quillorna] Audio engine start attempt 1/5 failed: busy",
            "[Quillorna] Audio engine start attempt 2/5 failed: busy",
            "[Quillorna] Audio engine start attempt 3/5 failed: busy",
            "[Quillorna] Audio engine started on attempt 4"}));
    // The pause grows by 0.3 s per failed attempt, which makes 1.8 s here. The starts add nothing,
    // because driveUntil keeps the fake clock still while a thread is about to answer.
    EXPECT_NEAR(fakeSeconds(), 0.3 + 0.6 + 0.9, 1e-6);
}

TEST_F(AudioCaptureServiceTest, AfterTheLastFailedAttemptItsErrorIsThrown)
{
    // The texts differ so that the test can tell which attempt's error is thrown.
    hardware.queueStarts({ScriptedStart::failing("error 1"), ScriptedStart::failing("error 2"),
        ScriptedStart::failing("error 3"), ScriptedStart::failing("error 4"), ScriptedStart::failing("error 5")});
    auto engine = hardware.makeEngine();
    EXPECT_EQ(runToEnd(capture.startAudioEngineWithRetries(engine, 5)), "error 5");
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(log.lines().size(), 5);
    EXPECT_EQ(log.lines().last(), "[Quillorna] Audio engine start attempt 5/5 failed: error 5");
    // Four pauses, 0.3 + 0.6 + 0.9 + 1.2 = 3.0 s. None follows the fifth failure; a pause there
    // would bring the sum to 4.5 s.
    EXPECT_NEAR(fakeSeconds(), 3.0, 1e-6);
}

// Attempt 1 is logged as timed out although its start succeeds at 6 s. After the pause, attempt 2
// finds the engine running and does not start it again, hence a single start call.
TEST_F(AudioCaptureServiceTest, AStartThatHangsPastItsTimeFailsTheAttemptButALateSuccessIsFoundRunning)
{
    auto hold = std::make_shared<StartHold>();
    hardware.queueStarts({ScriptedStart::held(hold)});
    auto engine = hardware.makeEngine();
    const auto outcome = launch(capture.startAudioEngineWithRetries(engine, 5));
    // The timer fires after 4 s, but the attempt waits for the start it never abandons.
    driveFor(6s);
    EXPECT_FALSE(outcome->finished);
    // The timeout is logged once the held start has ended, not when the timer fires, so the log is
    // still empty at 6 s.
    EXPECT_TRUE(log.lines().isEmpty());
    hold->release();
    ASSERT_TRUE(driveUntil([&] { return outcome->finished; }));
    EXPECT_EQ(outcome->failure, std::nullopt);
    EXPECT_EQ(log.lines(),
        (QStringList {
            "[Quillorna] Audio engine start attempt 1/5 failed: engine.start() timed out after 4s (audio unit "
            "may be hung)",
            "[Quillorna] Audio engine already running on attempt 2"}));
    EXPECT_EQ(hardware.lastEngine()->startCalls, 1);
    // Release at 6 s plus the first pause of 0.3 s. The clock moves in 100 ms steps, and the
    // tolerance leaves room for one step of difference.
    EXPECT_NEAR(fakeSeconds(), 6.3, 0.11);
}

// With a single attempt there is no later one to find the engine running, so the late end of the
// start itself decides. Success clears the timeout; failure leaves the timeout as the error, and
// "device busy" is not what the caller gets.
TEST_F(AudioCaptureServiceTest, TheLastAttemptsLateOutcomeDecides)
{
    struct Case {
        const char* name;
        ScriptedStart outcome;
        std::optional<QString> failure;
        bool runs;
    };
    const Case cases[] = {
        {"late success counts", {}, std::nullopt, true},
        {"late failure is the timeout", ScriptedStart::failing("device busy"),
            QStringLiteral("engine.start() timed out after 4s (audio unit may be hung)"), false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto hold = std::make_shared<StartHold>();
        hardware.queueStarts({ScriptedStart::held(hold, testCase.outcome)});
        auto engine = hardware.makeEngine();
        const auto outcome = launch(capture.startAudioEngineWithRetries(engine, 1));
        // 5 s lies past the 4 s limit, so the timer has fired before the start is let go.
        driveFor(5s);
        hold->release();
        ASSERT_TRUE(driveUntil([&] { return outcome->finished; }));
        EXPECT_EQ(outcome->failure, testCase.failure);
        EXPECT_EQ(engine->isRunning(), testCase.runs);
    }
}

TEST_F(AudioCaptureServiceTest, ACancelledStartEndsAtItsBackOffOrOnceTheAttemptUnderWayEnded)
{
    // During the pause after a failed attempt: at once, without another attempt.
    hardware.queueStarts({ScriptedStart::failing("busy")});
    auto engine = hardware.makeEngine();
    platform::Cancellation cancellation;
    const auto pausing = launch(capture.startAudioEngineWithRetries(engine, 5, cancellation));
    // The failure line shows that attempt 1 is over and its pause is due. Driving by a fixed time
    // instead could let the pause run out.
    ASSERT_TRUE(driveUntil([&] { return log.lines().size() == 1; }));
    cancellation.cancel();
    ASSERT_TRUE(driveUntil([&] { return pausing->finished; }));
    EXPECT_EQ(pausing->failure, "The operation was cancelled.");
    EXPECT_EQ(hardware.lastEngine()->startCalls, 1);
    // The first pause lasts 0.3 s, so ending earlier shows that the cancellation cut it short.
    EXPECT_LT(fakeSeconds(), 0.3);

    // During an attempt: the attempt is never abandoned, and no other follows.
    auto hold = std::make_shared<StartHold>();
    hardware.queueStarts({ScriptedStart::held(hold, ScriptedStart::failing("busy"))});
    auto heldEngine = hardware.makeEngine();
    platform::Cancellation later;
    const auto attempting = launch(capture.startAudioEngineWithRetries(heldEngine, 5, later));
    // One second before and one after the cancellation stay under the 4 s limit, so the held
    // start, not the timeout, is what keeps the task unfinished.
    driveFor(1s);
    later.cancel();
    driveFor(1s);
    EXPECT_FALSE(attempting->finished);
    hold->release();
    ASSERT_TRUE(driveUntil([&] { return attempting->finished; }));
    // The start itself fails with "busy", but the cancellation takes precedence in what is thrown.
    EXPECT_EQ(attempting->failure, "The operation was cancelled.");
    EXPECT_EQ(hardware.lastEngine()->startCalls, 1);
}

// The callbacks run on the observation's queue while the test thread reads and sets the same
// fields, so those are atomic. `observer` holds the subscription; cancelling it ends the handling.
class AudioReconfigurationTest : public AudioCaptureFixture
{
protected:
    // A capture set-up of a speech engine tagged "test", observed through the service.
    void setUpCapture()
    {
        // The downcast gives access to postConfigurationChange and the call counters. It holds
        // because the scripted hardware makes the engine.
        engine = std::static_pointer_cast<platform::ScriptedAudioEngine>(hardware.makeEngine());
        engine->installTap(1024, [](const platform::AudioBuffer&) {});
        // This start is the first one in startCalls. Tests script their failures after the set-up,
        // so that they meet a restart and not this call.
        engine->start();
        quillorna::CaptureActions actions;
        actions.isActive = [this] { return isActive.load(); };
        actions.reinstall = [this](platform::AudioEngine& audioEngine) {
            ++reinstalls;
            audioEngine.installTap(1024, [](const platform::AudioBuffer&) {});
        };
        actions.onFatal = [this] { ++fatalRecoveries; };
        observer = capture.observeConfigurationChanges(engine, QStringLiteral("test"), actions);
    }

    // Posts configuration changes and waits until the queue handled them all.
    void postChanges(int count)
    {
        for (int change = 0; change < count; ++change) {
            engine->postConfigurationChange();
        }
        // The total runs over the whole test because the log is not cleared: after 2 and then 3
        // changes, the wait is for 5 handled ones.
        posted += count;
        waitForLogLines(posted);
    }

    void waitForLogLines(int handled)
    {
        EXPECT_TRUE(
            testing_support::runEventLoopUntil([&] { return handledChanges() >= handled; }, std::chrono::seconds(20)));
    }

    // Counts changes by the line that closes their handling. The "IO unit reconfig fired" line is
    // left out, because a closing line follows it and the change would count twice.
    int handledChanges() const
    {
        int handled = 0;
        for (const QString& line : log.lines()) {
            handled += line.contains("Capture restarted successfully") || line.contains("Exceeded")
                || line.contains("Ignoring reconfig") || line.contains("skipping this round")
                || line.contains("Restart failed") || line.contains("Fatal AVAudioEngine exception");
        }
        return handled;
    }

    std::shared_ptr<platform::ScriptedAudioEngine> engine;
    platform::Subscription observer;
    std::atomic<bool> isActive {true};
    std::atomic<int> reinstalls {0};
    std::atomic<int> fatalRecoveries {0};
    int posted = 0;
};

TEST_F(AudioReconfigurationTest, EachChangeRestartsCaptureInPlaceUntilTheCap)
{
    setUpCapture();
    for (int change = 0; change < 6; ++change) {
        postChanges(1);
    }
    const QStringList lines = log.linesStartingWith("[Quillorna][test-reconfig]");
    // Five restarted changes log two lines each and the sixth logs one: 5 × 2 + 1 = 11. Change n
    // therefore begins at index 2(n − 1), which puts #5 at 8 and the giving-up line at 10.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "[Quillorna][test-reconfig] IO unit reconfig fired (#1) — native=48000Hz × 1ch");
    EXPECT_EQ(lines[1], "[Quillorna][test-reconfig] Capture restarted successfully");
    EXPECT_EQ(lines[8], "[Quillorna][test-reconfig] IO unit reconfig fired (#5) — native=48000Hz × 1ch");
    EXPECT_EQ(lines[10], "[Quillorna][test-reconfig] Exceeded 5 attempts, giving up — input device may be unstable");
    EXPECT_EQ(reinstalls, 5);
    // One start from the set-up plus five restarts.
    EXPECT_EQ(engine->startCalls, 6);
    // The sixth change left the engine as the change left it: stopped.
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(AudioReconfigurationTest, IgnoredAndSkippedChangesCountTowardTheCap)
{
    setUpCapture();
    // Two ignored and three skipped changes use up the five attempts, so the sixth is given up
    // although capture is active and the format valid again. Flag and format can change between
    // the calls because postChanges first waits for the queue.
    isActive = false;
    postChanges(2);
    isActive = true;
    hardware.nativeFormat = {0, 0};
    postChanges(3);
    hardware.nativeFormat = {48000, 1};
    postChanges(1);
    const QStringList lines = log.linesStartingWith("[Quillorna][test-reconfig]");
    EXPECT_EQ(lines.first(), "[Quillorna][test-reconfig] Ignoring reconfig while capture is inactive");
    // Ignored changes log no number, yet the first skipped one is #3, which shows that they were
    // counted.
    EXPECT_TRUE(lines.contains("[Quillorna][test-reconfig] IO unit reconfig fired (#3) — native=0Hz × 0ch"));
    EXPECT_TRUE(lines.contains("[Quillorna][test-reconfig] Native format not ready yet, skipping this round"));
    EXPECT_EQ(lines.last(), "[Quillorna][test-reconfig] Exceeded 5 attempts, giving up — input device may be unstable");
    EXPECT_EQ(reinstalls, 0);
    EXPECT_EQ(engine->stopCalls, 0);
}

TEST_F(AudioReconfigurationTest, ARestartErrorIsOnlyLoggedAndAnEngineExceptionRunsTheRecovery)
{
    setUpCapture();
    // An ordinary start error ends in the log and leaves the observation in place, so the next
    // change is handled as usual. The recovery is kept for exceptions, whether they come from the
    // tap or from the start.
    hardware.queueStarts({ScriptedStart::failing("device is gone")});
    postChanges(1);
    EXPECT_EQ(log.linesStartingWith("[Quillorna][test-reconfig]").last(),
        "[Quillorna][test-reconfig] Restart failed: device is gone");
    EXPECT_EQ(fatalRecoveries, 0);

    hardware.raiseOnNextTapInstall = QStringLiteral("com.example.TapFailure");
    postChanges(1);
    EXPECT_EQ(log.linesStartingWith("[Quillorna][test-reconfig]").last(),
        "[Quillorna][test-reconfig] Fatal AVAudioEngine exception: com.example.TapFailure — scripted failure");
    EXPECT_EQ(fatalRecoveries, 1);

    // This exception carries no reason, so the log puts "no reason provided" where the tap failure
    // had its text.
    hardware.queueStarts({{ScriptedStart::Outcome::raise, QStringLiteral("Hung"), nullptr}});
    postChanges(1);
    EXPECT_EQ(log.linesStartingWith("[Quillorna][test-reconfig]").last(),
        "[Quillorna][test-reconfig] Fatal AVAudioEngine exception: Hung — no reason provided");
    EXPECT_EQ(fatalRecoveries, 2);
}

TEST_F(AudioReconfigurationTest, EndingTheObservationStopsTheRestarts)
{
    setUpCapture();
    // While observed, a change is handled within moments on the set-up's own queue.
    postChanges(1);
    const QStringList handled = log.linesStartingWith("[Quillorna][test-reconfig]");
    ASSERT_EQ(handled.size(), 2);
    const int starts = engine->startCalls;

    observer.cancel();
    // Posted on the engine directly, since postChanges would wait for a closing line that must not
    // come.
    engine->postConfigurationChange();
    // That queue cannot be waited on from here: give a change that must not be handled far
    // longer than the one above took.
    EXPECT_FALSE(testing_support::runEventLoopUntil(
        [&] { return log.linesStartingWith("[Quillorna][test-reconfig]") != handled; }, 500ms));
    EXPECT_EQ(log.linesStartingWith("[Quillorna][test-reconfig]"), handled);
    EXPECT_EQ(engine->startCalls, starts);
    // The change itself stops the engine, and without the observation nothing starts it again.
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(engine->observerCount(), 0);
}

}  // namespace
