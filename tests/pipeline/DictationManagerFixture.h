/*
 * Builds a complete dictation manager around fake engines and services, and gives tests the
 * handles to script and inspect them. The constructor makes the engines, keeps a plain pointer to
 * each and hands ownership to the manager. Tests then script a fake, call a start or stop helper,
 * and let settle() run the posted work before they look at the results. Time moves only when a
 * test advances the fake clock.
 */
#pragma once

#include "pipeline/DictationManager.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/FakeDictationServices.h"
#include "support/FakeEngines.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace testing_support {

// A dictation manager wired to fakes: scripted engines, a recording overlay and delivery,
// in-memory settings and a fake clock.
class DictationManagerFixture : public ::testing::Test
{
protected:
    using T = quillorna::STTEngineType;

    // Each engine's pointer is taken before the engine is moved away, because afterwards the local
    // owner is empty.
    DictationManagerFixture()
    {
        quillorna::DictationManager::Engines engines;
        engines.appleSpeech = makeEngine<FakePlainEngine>(appleSpeech, T::appleSpeech);
        auto whisperEngine = std::make_unique<FakeWhisperEngine>();
        whisper = whisperEngine.get();
        engines.whisper = std::move(whisperEngine);
        engines.parakeet = makeEngine<FakeLocalModelEngine>(parakeet, T::parakeet);
        engines.parakeetRealtime = makeEngine<FakeLocalModelEngine>(parakeetRealtime, T::parakeetRealtime);
        engines.openAIRealtime = makeEngine<FakeHintedEngine>(openAIRealtime, T::openAIRealtime);
        // The translating engine is made with the same type as the realtime one. The type alone
        // cannot tell them apart; a profile's translateNatively decides which slot is used.
        engines.openAITranslate = makeEngine<FakeTranslateEngine>(openAITranslate, T::openAIRealtime);
        engines.deepgram = makeEngine<FakeHintedEngine>(deepgram, T::deepgram);
        // The ElevenLabs slot stays empty: this build "has no" such engine.

        manager = fakes.makeManager(settings, std::move(engines));
        // The overlay is requested from the manager before its pointer is copied from the fakes,
        // so the order of these lines must stay.
        manager->profileMatcher();
        manager->overlay();
        overlay = fakes.overlay;
        // Repeats in a row are dropped, so tests can compare the whole list without depending on
        // how often the same text is set.
        statusSubscription = manager->observeStatusText([this](const QString& status) {
            if (statuses.isEmpty() || statuses.last() != status) {
                statuses.append(status);
            }
        });
        // Forgets anything recorded while subscribing, so a test sees only its own statuses.
        statuses.clear();
        manager->onStateChanged = [this] { ++stateChanges; };
    }

    // Returns the owner and leaves a plain pointer in `keep`, which stays valid only while that
    // owner or whoever takes it over keeps the engine.
    template <typename Fake, typename... Args> static std::unique_ptr<Fake> makeEngine(Fake*& keep, Args... args)
    {
        auto engine = std::make_unique<Fake>(args...);
        keep = engine.get();
        return engine;
    }

    // Runs every posted unit of work, including those that posted more.
    static void settle()
    {
        // The fixed number of rounds lets work post further work, yet ends even if something keeps
        // posting. Work held back by a closed gate stays pending.
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // With "auto" on both sides the profile asks for no translation. Each call makes a new id.
    quillorna::Profile makeProfile(const QString& name, QString input = "auto", QString output = "auto")
    {
        quillorna::Profile profile;
        profile.id = QUuid::createUuid();
        profile.name = name;
        profile.inputLanguageCode = std::move(input);
        profile.outputLanguageCode = std::move(output);
        return profile;
    }

    // A whole dictation: start, settle, then stop and settle.
    void startAndSettle()
    {
        manager->startDictation();
        settle();
    }
    void stopAndSettle()
    {
        manager->stopDictation();
        settle();
    }

    // The order of these members matters: settings and fakes hold references to members declared
    // before them, and the manager comes after both, so it is destroyed first.
    LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::FakeClock clock;
    FakeDictationServices fakes {defaults, clock};
    // Shortcuts into `fakes`, which must be declared above them.
    quillorna::DictationStats& stats = fakes.stats;
    quillorna::LastDictationStore& lastDictation = fakes.lastDictation;
    FakeTextDelivery& delivery = fakes.delivery;
    FakeShortcut& shortcut = fakes.shortcut;
    FakeLanguageModel& languageModel = fakes.languageModel;
    FakeTranslator& translator = fakes.translator;

    // Not owned here: the manager holds the engines, so these pointers end with it.
    FakePlainEngine* appleSpeech = nullptr;
    FakeWhisperEngine* whisper = nullptr;
    FakeLocalModelEngine* parakeet = nullptr;
    FakeLocalModelEngine* parakeetRealtime = nullptr;
    FakeHintedEngine* openAIRealtime = nullptr;
    FakeTranslateEngine* openAITranslate = nullptr;
    FakeHintedEngine* deepgram = nullptr;
    FakeProfileSource* profiles = &fakes.profileSource;
    FakeOverlay* overlay = nullptr;

    std::unique_ptr<quillorna::DictationManager> manager;
    platform::Subscription statusSubscription;
    QStringList statuses;
    int stateChanges = 0;
};

}  // namespace testing_support
