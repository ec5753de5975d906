/*
 * Drives the manager through the life of a dictation and checks its states: start, listening,
 * partial and final results, stop, delivery and the return to idle. Most tests script an engine,
 * start, settle the posted work, then stop and compare the recorded statuses, overlay calls, log
 * lines and deliveries. Gates hold a start, a stop or a language model request half way, so that a
 * second command can arrive at the worst moment. The recurring rule is that a dictation delivers
 * its text at most once and that nothing left over from an old one disturbs the next.
 */
#include "DictationManagerFixture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::DictationManagerFixture;
using testing_support::Gate;

class DictationManagerTest : public DictationManagerFixture
{
};

// The reference run for the normal case. It compares the full order of statuses and stop steps, so
// a step added, lost or moved in the manager shows up here first.
TEST_F(DictationManagerTest, ADictationStartsListensStopsAndDeliversOnce)
{
    // Set before the start because the target is frozen then; the delivery must go into this same
    // application.
    delivery.target
        = platform::RunningApplication {42, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 7};
    startAndSettle();
    EXPECT_TRUE(manager->isDictating());
    EXPECT_EQ(appleSpeech->startCount, 1);
    // The profile is matched again for each dictation, with the window in front now.
    EXPECT_EQ(profiles->matchCount, 1);
    // A result that is not final only updates the current text and leaves the dictation running.
    appleSpeech->emitResult("hello", false);
    settle();
    EXPECT_EQ(manager->currentTranscription(), "hello");

    appleSpeech->stopResult = QStringLiteral("hello world");
    stopAndSettle();

    EXPECT_FALSE(manager->isDictating());
    EXPECT_EQ(delivery.inserted, QStringList {"hello world"});
    EXPECT_EQ(delivery.insertedInto.front(), delivery.target);
    EXPECT_EQ(statuses,
        (QStringList {"Loading Built-in (PocketSphinx)...", "Listening (Built-in (PocketSphinx))...", "Listening...",
            "Stopping...", "Delivered", "Ready"}));
    EXPECT_EQ(stats.totalSessions(), 1);
    EXPECT_TRUE(log.contains("[Murmelink] Session target frozen: Editor (org.example.Editor)"));
    // Without a profile the line falls back to the global engine, with auto as input and en as
    // output.
    EXPECT_TRUE(log.contains("[Quillorna][engine] profile=nil override=nil global=apple_speech effective=apple_speech "
                             "translate=false input=auto output=en"));
    const QStringList stopLines = log.linesStartingWith("[Murmelink][stop]");
    // The fake clock stands still, so the times are zero. The length is 11 for "hello world": five
    // letters, a space and five letters.
    EXPECT_EQ(stopLines,
        (QStringList {"[Murmelink][stop] T0 awaiting engine.stopTranscription()",
            "[Murmelink][stop] T1 engine returned (+0.00s, finalLen=11)",
            "[Murmelink][stop] T2 entering processAndDeliver (len=11)",
            "[Murmelink][stop] T3 processAndDeliver returned (+0.00s)",
            "[Murmelink][stop] T4 state reset complete (+0.00s)"}));
    // The parts after the status are the profile's name and the language line; a dash stands for
    // each one that is missing.
    EXPECT_EQ(overlay->calls.first(), "show Loading Built-in (PocketSphinx)... | - | -");
    EXPECT_EQ(overlay->finishes(), QStringList {"finish Delivered delivered 0.8"});
    EXPECT_GT(stateChanges, 0);
}

// A start that fails must leave nothing behind: no delivery, no look at the clipboard and no
// session that a late result could wake.
TEST_F(DictationManagerTest, AFailedStartShowsTheErrorAndEndsIdle)
{
    appleSpeech->startError = QStringLiteral("Speech recognition is not available for this language.");
    startAndSettle();
    EXPECT_FALSE(manager->isDictating());
    EXPECT_EQ(manager->statusText(), "Error: Speech recognition is not available for this language.");
    EXPECT_EQ(overlay->finishes(),
        QStringList {"finish Error: Speech recognition is not available for this language. error 2.5"});
    EXPECT_TRUE(delivery.inserted.isEmpty());
    EXPECT_EQ(delivery.clipboardLooks, 0);

    // A late result of the failed session changes nothing, and the next dictation works.
    appleSpeech->emitResult("ghost", true);
    settle();
    EXPECT_TRUE(manager->currentTranscription().isEmpty());
    appleSpeech->startError.reset();
    startAndSettle();
    EXPECT_TRUE(manager->isDictating());
    // Once it listens, the clipboard is noted for the paste at its end.
    EXPECT_EQ(delivery.clipboardLooks, 1);
}

// The fixture leaves this engine's slot empty, so the manager has to handle a missing engine as a
// failed start and not use it.
TEST_F(DictationManagerTest, ChoosingAnEngineThisBuildLacksEndsWithAClearError)
{
    settings.setSelectedEngine(T::elevenLabsScribe);
    startAndSettle();
    EXPECT_FALSE(manager->isDictating());
    EXPECT_EQ(manager->statusText(), "Error: ElevenLabs Scribe v2 Realtime is not available in this build.");
}

// The built-in engine may end a dictation on its own. Its final result then goes straight to
// delivery, and "Ready" comes from a timer instead of the end of a stop.
TEST_F(DictationManagerTest, ALocalEnginesOwnFinalResultIsDeliveredAndReadyFollowsTwoSecondsLater)
{
    startAndSettle();
    appleSpeech->emitResult("all done", true);
    settle();
    EXPECT_FALSE(manager->isDictating());
    EXPECT_EQ(delivery.inserted, QStringList {"all done"});
    EXPECT_EQ(appleSpeech->stopCount, 0) << "the engine is not stopped";
    EXPECT_EQ(manager->statusText(), "Delivered");
    // One millisecond before the two seconds are over nothing may change; the next step reaches
    // exactly 2000 and must bring "Ready".
    clock.advance(1999ms);
    EXPECT_EQ(manager->statusText(), "Delivered");
    clock.advance(1ms);
    EXPECT_EQ(manager->statusText(), "Ready");
}

// The same words arrive twice, once as a final result while the engine is stopping and once as
// what the stop returns. Only one of the two ways may deliver them.
TEST_F(DictationManagerTest, AFinalResultReportedDuringTheStopIsDeliveredOnce)
{
    startAndSettle();
    appleSpeech->finalResultDuringStop = QStringLiteral("spoken words");
    appleSpeech->stopResult = QStringLiteral("spoken words");
    stopAndSettle();
    EXPECT_EQ(delivery.inserted, QStringList {"spoken words"});
}

// The engine has finished by itself and its text waits on the language model. A stop or toggle in
// that gap must neither stop the engine nor send the text down the road a second time.
TEST_F(DictationManagerTest, AStopWhileALocalEngineFinishesOnItsOwnDoesNotDeliverTwice)
{
    auto profile = makeProfile("AI");
    profile.aiPostProcessing = true;
    profiles->profile = profile;
    // Holds the model's answer until it is opened, which keeps the dictation in the middle of its
    // delivery.
    languageModel.gate = std::make_unique<Gate>();
    startAndSettle();
    appleSpeech->emitResult("final by itself", true);
    settle();
    // Proves that the road has reached the model before the extra commands arrive; otherwise the
    // test would check nothing.
    ASSERT_EQ(languageModel.requests.size(), 1u);
    // Should the stop wrongly reach the engine, it would return this text and a second delivery
    // would follow.
    appleSpeech->stopResult = QStringLiteral("final by itself");
    manager->stopDictation();
    manager->toggleDictation();
    settle();
    languageModel.gate->open();
    settle();
    EXPECT_EQ(delivery.inserted, QStringList {"rewritten"});
    EXPECT_EQ(appleSpeech->stopCount, 0);
    EXPECT_FALSE(manager->isDictating());
}

// The gate keeps the first stop waiting inside the engine. Further commands must not stop it
// again, and the overlay may not show an outcome until the real one is known.
TEST_F(DictationManagerTest, ASecondStopWhileStoppingIsIgnoredAndShowsNoOutcomeEarly)
{
    startAndSettle();
    appleSpeech->stopGate = std::make_unique<Gate>();
    appleSpeech->stopResult = QStringLiteral("text");
    stopAndSettle();
    manager->stopDictation();
    manager->toggleDictation();
    settle();
    EXPECT_TRUE(overlay->finishes().isEmpty());
    EXPECT_EQ(appleSpeech->stopCount, 1);
    appleSpeech->stopGate->open();
    settle();
    EXPECT_EQ(overlay->finishes(), QStringList {"finish Delivered delivered 0.8"});
    EXPECT_EQ(delivery.inserted.size(), 1);
}

// Unlike the test before, the engine is already done here, so the manager no longer counts as
// dictating. A toggle would look like a new start and must be refused until the delivery is
// through.
TEST_F(DictationManagerTest, AToggleWhileFinalisingIsIgnoredWithItsLogLine)
{
    auto profile = makeProfile("AI");
    profile.aiPostProcessing = true;
    profiles->profile = profile;
    languageModel.gate = std::make_unique<Gate>();
    startAndSettle();
    appleSpeech->stopResult = QStringLiteral("text");
    stopAndSettle();  // the engine has returned; the road waits on the language model
    ASSERT_FALSE(manager->isDictating());
    manager->toggleDictation();
    settle();
    EXPECT_TRUE(log.contains("[Murmelink] toggleDictation: ignored — previous stop still finalizing"));
    // Still the one start from the beginning: the toggle did not open a new dictation.
    EXPECT_EQ(appleSpeech->startCount, 1);
    languageModel.gate->open();
    settle();
    EXPECT_EQ(manager->statusText(), "Ready");
    EXPECT_EQ(delivery.inserted, QStringList {"rewritten"});
}

// A quick press and release can ask for the stop while the engine is still starting. The stop is
// remembered, not dropped, and carried out once the start has settled.
TEST_F(DictationManagerTest, AStopDuringTheStartWaitsForTheStartThenStops)
{
    appleSpeech->startGate = std::make_unique<Gate>();
    appleSpeech->stopResult = QStringLiteral("quick");
    startAndSettle();
    stopAndSettle();
    EXPECT_EQ(appleSpeech->stopCount, 0) << "the stop waits for the start to settle";
    appleSpeech->startGate->open();
    settle();
    EXPECT_EQ(appleSpeech->stopCount, 1);
    // The fake notes when it is stopped in the middle of its start, which must not happen.
    EXPECT_FALSE(appleSpeech->stoppedWhileStarting);
    EXPECT_FALSE(appleSpeech->transcribing) << "nothing is left running";
    EXPECT_EQ(delivery.inserted, QStringList {"quick"});
    EXPECT_EQ(manager->statusText(), "Ready");
}

// The waiting stop finds nothing to stop when the start fails. It must then leave the error on
// show instead of replacing it with "Ready".
TEST_F(DictationManagerTest, AStopDuringAStartThatFailsKeepsTheError)
{
    appleSpeech->startGate = std::make_unique<Gate>();
    appleSpeech->startError = QStringLiteral("No microphone.");
    startAndSettle();
    stopAndSettle();
    appleSpeech->startGate->open();
    settle();
    EXPECT_EQ(appleSpeech->stopCount, 0);
    EXPECT_EQ(manager->statusText(), "Error: No microphone.");
    // Idle again: a new dictation can start.
    appleSpeech->startGate.reset();
    appleSpeech->startError.reset();
    startAndSettle();
    EXPECT_TRUE(manager->isDictating());
}

// With neither a stop result nor partial text there is nothing to process. The stop still runs to
// its last step, but T3, which reports the return from processing, is left out.
TEST_F(DictationManagerTest, NothingHeardShowsNoSpeechAndSkipsT3)
{
    startAndSettle();
    stopAndSettle();
    EXPECT_EQ(overlay->finishes(), QStringList {"finish No speech detected processing 1"});
    EXPECT_EQ(manager->statusText(), "Ready");
    EXPECT_FALSE(stats.currentSessionStart.has_value());
    QStringList steps;
    for (const QString& line : log.linesStartingWith("[Murmelink][stop]")) {
        // Takes the second word of the line, so "[Murmelink][stop] T0 awaiting ..." gives "T0".
        steps.append(line.section(' ', 1, 1));
    }
    EXPECT_EQ(steps, (QStringList {"T0", "T1", "T2", "T4"}));
    EXPECT_EQ(stats.totalSessions(), 0);
}

// The counting goes by grapheme clusters: "cafe" with the accent is 5 units but 4 characters, the
// space adds one to both, and the thumb with its skin tone is 4 units but one character.
TEST_F(DictationManagerTest, TheStopLinesCountCharactersAsAPersonSeesThem)
{
    startAndSettle();
    // "é" as e and a combining accent, and a thumb with a skin tone: 6 characters, 10 UTF-16 units.
    appleSpeech->stopResult = QStringLiteral("cafe\u0301 \U0001F44D\U0001F3FD");
    stopAndSettle();
    EXPECT_TRUE(log.contains("[Murmelink][stop] T1 engine returned (+0.00s, finalLen=6)"));
    EXPECT_TRUE(log.contains("[Murmelink][stop] T2 entering processAndDeliver (len=6)"));
}

// The last partial result is the fallback when the stop returns no text, so words already seen on
// the screen are not lost.
TEST_F(DictationManagerTest, PartialTextIsDeliveredWhenTheEngineReturnsNothing)
{
    startAndSettle();
    appleSpeech->emitResult("partial words", false);
    settle();
    stopAndSettle();
    EXPECT_EQ(delivery.inserted, QStringList {"partial words"});
}

// For a cloud engine a final result closes a sentence and not the dictation. The session goes on
// until the user stops it, unlike with the built-in engine.
TEST_F(DictationManagerTest, CloudFinalResultsOnlyUpdateTheTextUntilTheStop)
{
    settings.setSelectedEngine(T::deepgram);
    startAndSettle();
    deepgram->emitResult("first sentence.", true);
    settle();
    EXPECT_TRUE(manager->isDictating());
    EXPECT_EQ(manager->statusText(), "Listening...");
    EXPECT_TRUE(overlay->calls.contains("text first sentence."));
    EXPECT_TRUE(delivery.inserted.isEmpty());
    // The stop returns the full text including the first sentence, so it has to replace what was
    // collected and not be added to it.
    deepgram->stopResult = QStringLiteral("first sentence. second");
    stopAndSettle();
    EXPECT_EQ(delivery.inserted, QStringList {"first sentence. second"});
    // A result that arrives after the dictation ended changes nothing.
    deepgram->emitResult("late", true);
    settle();
    EXPECT_EQ(manager->statusText(), "Ready");
    EXPECT_TRUE(manager->currentTranscription().isEmpty());
}

// When the service closes the session, the dictation stays open under an error text, because the
// words heard so far still have to be delivered by a stop. Ends that come too late are tested
// afterwards.
TEST_F(DictationManagerTest, AServiceThatEndsTheSessionShowsWhyAndTheStopStillDeliversTheText)
{
    settings.setSelectedEngine(T::deepgram);
    startAndSettle();
    deepgram->emitResult("first sentence.", true);
    deepgram->endSession("Deepgram closed the connection (code 1011: internal error).");
    settle();
    EXPECT_TRUE(manager->isDictating());
    EXPECT_EQ(manager->statusText(), "Error: Deepgram closed the connection (code 1011: internal error).");
    // An update and not a finish, so the overlay stays up for the coming stop.
    EXPECT_EQ(overlay->calls.last(), "update Error: Deepgram closed the connection (code 1011: internal error).");

    deepgram->stopResult = QStringLiteral("first sentence.");
    stopAndSettle();
    EXPECT_EQ(delivery.inserted, QStringList {"first sentence."});
    EXPECT_EQ(manager->statusText(), "Ready");

    // The end of a session that is over, or of one under its stop, changes nothing.
    deepgram->endSession("late");
    settle();
    EXPECT_EQ(manager->statusText(), "Ready");
    startAndSettle();
    // Holds the stop open, so that the end of the session falls right into it. The status has to
    // remain "Stopping...", since a close is expected at that point.
    deepgram->stopGate = std::make_unique<Gate>();
    manager->stopDictation();
    settle();
    deepgram->endSession("closed after the stop's request");
    settle();
    EXPECT_EQ(manager->statusText(), "Stopping...");
    deepgram->stopGate->open();
    settle();
    EXPECT_EQ(manager->statusText(), "Ready");
}

// The profile is replaced between start and stop, as when another window comes to the front. The
// request must still ask for German.
TEST_F(DictationManagerTest, TheProfileFixedAtStartDrivesTheRoadEvenAfterTheUserSwitchesApps)
{
    auto german = makeProfile("German mail", "en", "de");
    german.aiPostProcessing = true;
    profiles->profile = german;
    startAndSettle();
    profiles->profile = makeProfile("Plain");
    appleSpeech->stopResult = QStringLiteral("hello");
    stopAndSettle();
    ASSERT_EQ(languageModel.requests.size(), 1u);
    EXPECT_EQ(languageModel.requests[0].outputLanguage, "de");
}

// Checks how a profile with its own engine and native translation picks the translating engine
// over both the global choice and the plain realtime one, and which languages that engine is
// given.
TEST_F(DictationManagerTest, OverrideAndTranslationLinesAndHints)
{
    auto profile = makeProfile("Live FR", "auto", "fr");
    profile.engineOverride = T::openAIRealtime;
    profile.translateNatively = true;
    profiles->profile = profile;
    // A marker value: if the manager gave hints to engines that are not in use, it would be
    // overwritten.
    deepgram->inputLanguageHint = QStringLiteral("untouched");
    startAndSettle();
    EXPECT_EQ(openAITranslate->startCount, 1);
    EXPECT_EQ(openAIRealtime->startCount, 0);
    EXPECT_EQ(openAITranslate->targetLanguage, "fr");
    EXPECT_EQ(openAITranslate->inputLanguageHint, QStringLiteral("auto"));
    EXPECT_EQ(deepgram->inputLanguageHint, QStringLiteral("untouched"));
    EXPECT_TRUE(log.contains("[Quillorna][engine] profile=Live FR override=openai_realtime global=apple_speech "
                             "effective=openai_realtime translate=true input=auto output=fr"));
    EXPECT_TRUE(log.contains("[Murmelink] Profile \"Live FR\" using gpt-realtime-translate (→ fr)"));
    EXPECT_TRUE(log.contains("[Murmelink] Profile \"Live FR\" overrides engine to OpenAI Realtime (cloud)"));
    EXPECT_EQ(statuses.first(), "Loading OpenAI Realtime Translate...");
    EXPECT_EQ(overlay->calls.first(), "show Loading OpenAI Realtime Translate... | Live FR | → French");

    // Stopping the translation engine marks the text as translated already: no second translation.
    openAITranslate->stopResult = QStringLiteral("bonjour");
    // With a key and French as the written language, DeepL would be asked if the text did not
    // count as translated.
    translator.deepLKey = QStringLiteral("key");
    stopAndSettle();
    EXPECT_EQ(openAITranslate->stopCount, 1);
    EXPECT_TRUE(translator.deepLRequests.isEmpty());
    EXPECT_EQ(delivery.inserted, QStringList {"bonjour"});
}

// Covers what setup() does once at launch and what it leaves running: subscriptions that unload a
// local model when its setting changes.
TEST_F(DictationManagerTest, SetupRegistersTheShortcutPromptsForTrustAndFollowsModelSettings)
{
    // An application that is not trusted yet is what makes the prompt appear.
    delivery.trusted = false;
    settings.setSelectedEngine(T::whisper);
    settings.setSelectedWhisperModel(quillorna::WhisperModelSize::largeTurbo);
    manager->setup();
    EXPECT_TRUE(whisper->loadedSizes.empty()) << "the pre-load runs as a later unit of work";
    settle();
    EXPECT_EQ(shortcut.registrations, 1);
    EXPECT_EQ(delivery.trustPrompts, 1);
    EXPECT_EQ(whisper->unloadCount, 1) << "each subscription delivers the current value once";
    EXPECT_EQ(parakeet->unloadCount, 1);
    EXPECT_EQ(parakeetRealtime->unloadCount, 1);
    EXPECT_EQ(whisper->loadedSizes, std::vector<QString> {"large-v3_turbo"});
    EXPECT_TRUE(log.contains("[Murmelink] Pre-loading Whisper (local, offline) model..."));
    EXPECT_TRUE(log.contains("[Murmelink] Model pre-loaded, ready for instant dictation"));

    // The unload happens within the setter, before any posted work runs, so no settle is needed.
    // The count goes from 1 to 2 because the first unload came with the subscription.
    settings.setSelectedWhisperModel(quillorna::WhisperModelSize::small);
    EXPECT_EQ(whisper->unloadCount, 2);
    settings.setSelectedParakeetModel(quillorna::ParakeetModelVersion::v2);
    EXPECT_EQ(parakeet->unloadCount, 2);

    // The shortcut's callbacks post their command to the main thread.
    shortcut.onToggle();
    // Nothing has happened yet: the command waits in the event queue until settle() runs it.
    EXPECT_FALSE(manager->isDictating());
    settle();
    EXPECT_TRUE(manager->isDictating());
}

// The pre-load must load the model without starting a dictation, and the line saying it is ready
// may come only after that load.
TEST_F(DictationManagerTest, TheBuiltInRecognizerIsReadyOnlyOnceItsModelIsLoaded)
{
    settings.setSelectedEngine(T::appleSpeech);
    manager->setup();
    settle();
    ASSERT_EQ(appleSpeech->preloadedLocales.size(), 1u);
    // A default QLocale is the application's default locale.
    EXPECT_EQ(appleSpeech->preloadedLocales.front(), QLocale());
    EXPECT_EQ(appleSpeech->startCount, 0);
    EXPECT_TRUE(log.contains("[Murmelink] Model pre-loaded, ready for instant dictation"));
}

// The counterpart of the test above: a failed load is logged with its reason, and the ready line
// must be missing.
TEST_F(DictationManagerTest, ABuiltInRecognizerWhoseModelDoesNotLoadIsNotCalledReady)
{
    settings.setSelectedEngine(T::appleSpeech);
    appleSpeech->preloadError = QStringLiteral("Speech recognizer unavailable");
    manager->setup();
    settle();
    EXPECT_TRUE(log.contains("[Murmelink] Pre-load failed (will load on first use): Speech recognizer unavailable"));
    EXPECT_FALSE(log.contains("[Murmelink] Model pre-loaded, ready for instant dictation"));
}

// A failed pre-load is no error for the user, since the model is loaded again on first use.
TEST_F(DictationManagerTest, PreloadFailureIsOnlyLogged)
{
    settings.setSelectedEngine(T::whisper);
    whisper->loadError = QStringLiteral("The model could not be downloaded.");
    manager->setup();
    settle();
    EXPECT_TRUE(
        log.contains("[Murmelink] Pre-load failed (will load on first use): The model could not be downloaded."));
}

// The first delivery leaves a timer that will set "Ready" after two seconds. A newer dictation has
// to make it void, even one that ended in an error and is no longer running.
TEST_F(DictationManagerTest, TheReadyOfAnEarlierDeliveryNeverOverwritesANewerDictationsStatus)
{
    startAndSettle();
    appleSpeech->emitResult("first", true);
    settle();
    // A new dictation fails to start within the two seconds.
    appleSpeech->startError = QStringLiteral("Busy.");
    startAndSettle();
    EXPECT_EQ(manager->statusText(), "Error: Busy.");
    // The moment at which the old timer would come due.
    clock.advance(2s);
    EXPECT_EQ(manager->statusText(), "Error: Busy.");
}

// The same button has two meanings. During a dictation it stops it, and afterwards it closes an
// overlay that is still showing.
TEST_F(DictationManagerTest, TheOverlaysStopButtonStopsAndClosesALingeringOverlay)
{
    startAndSettle();
    appleSpeech->stopResult = QStringLiteral("via overlay");
    overlay->onStop();
    settle();
    EXPECT_EQ(delivery.inserted, QStringList {"via overlay"});
    // Removes the finish of the real delivery, so that only the answer to the second press is
    // compared.
    overlay->calls.clear();
    overlay->onStop();
    EXPECT_EQ(overlay->finishes(), QStringList {"finish Delivered delivered 0.8"});
}

// Pressing stop with no dictation running shows the last outcome again, with its own text and
// kind. The cases run one after another on the same manager, so each also proves that the outcome
// of the one before was replaced.
TEST_F(DictationManagerTest, TheStopButtonAfterADictationRepeatsItsOutcomeNeverAFalseDelivered)
{
    struct Case {
        const char* rule;
        std::function<void()> dictate;
        QString repeated;
    };
    const std::vector<Case> cases {
        {"pasted",
            [&] {
                startAndSettle();
                appleSpeech->stopResult = QStringLiteral("pasted text");
                stopAndSettle();
            },
            "finish Delivered delivered 0.8"},
        {"left on the clipboard",
            [&] {
                delivery.leaveOnClipboard = true;
                startAndSettle();
                appleSpeech->stopResult = QStringLiteral("clipboard text");
                stopAndSettle();
                // The fakes are shared by the cases, so each one puts back what would change the
                // next.
                delivery.leaveOnClipboard = false;
            },
            "finish Copied to clipboard — paste with Ctrl+V processing 0.8"},
        {"failed start",
            [&] {
                appleSpeech->startError = QStringLiteral("No microphone.");
                startAndSettle();
                appleSpeech->startError.reset();
            },
            "finish Error: No microphone. error 0.8"},
        {"nothing heard",
            [&] {
                startAndSettle();
                // Removes the text an earlier case left in the fake; otherwise this dictation
                // would deliver it.
                appleSpeech->stopResult.reset();
                stopAndSettle();
            },
            "finish No speech detected processing 0.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        c.dictate();
        ASSERT_FALSE(manager->isDictating());
        overlay->calls.clear();
        overlay->onStop();
        EXPECT_EQ(overlay->finishes(), QStringList {c.repeated});
        // Goes past the two seconds after which a delivery may still set "Ready", so no timer
        // reaches into the next case.
        clock.advance(std::chrono::seconds(3));
    }
}

// A second start must not restart the engine or leave a trace. The log is emptied after the first
// start, so a single line from the second one fails the test.
TEST_F(DictationManagerTest, AStartWhileBusyDoesNothing)
{
    startAndSettle();
    log.clear();
    manager->startDictation();
    settle();
    EXPECT_EQ(appleSpeech->startCount, 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

}  // namespace
