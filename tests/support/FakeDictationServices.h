#pragma once

#include "pipeline/DictationManager.h"
#include "pipeline/DictationStats.h"
#include "pipeline/LastDictationStore.h"
#include "support/FakeDictationCollaborators.h"

#include <QObject>

#include <functional>
#include <memory>

namespace testing_support {

// What a dictation manager needs besides its engines, on fakes: a test brings the engines
// and finds the delivered text in `delivery`.
class FakeDictationServices
{
public:
    FakeDictationServices(platform::UserDefaults& defaults, platform::Clock& clock)
        : stats(defaults, clock)
        , lastDictation(
              defaults, clock, [] { return true; }, [](const QString&) {})
        , m_clock(clock)
    {
    }

    std::unique_ptr<quillorna::DictationManager> makeManager(
        quillorna::AppSettings& settings, quillorna::DictationManager::Engines engines)
    {
        quillorna::DictationManager::Services services {settings, delivery, shortcut,
            [this] { return std::make_unique<FollowingProfileSource>(activeProfile); },
            [] { return std::make_unique<FakeOverlay>(); }, languageModel, translator, stats, lastDictation, m_clock};
        return std::make_unique<quillorna::DictationManager>(std::move(services), std::move(engines));
    }

    // The profile in front at every dictation; none unless a test sets one.
    std::optional<quillorna::Profile> activeProfile;
    FakeTextDelivery delivery;
    FakeShortcut shortcut;
    FakeLanguageModel languageModel;
    FakeTranslator translator;
    quillorna::DictationStats stats;
    quillorna::LastDictationStore lastDictation;

private:
    class FollowingProfileSource : public quillorna::ActiveProfileSource
    {
    public:
        explicit FollowingProfileSource(const std::optional<quillorna::Profile>& profile)
            : m_profile(profile)
        {
        }
        void matchActiveProfile() override { }
        std::optional<quillorna::Profile> activeProfile() const override { return m_profile; }

    private:
        const std::optional<quillorna::Profile>& m_profile;
    };

    platform::Clock& m_clock;
};

// Starts a dictation and has `wait` run the program until the engine's start settled
// (listening or failed); whether it did.
inline bool startAndWaitUntilSettled(
    quillorna::DictationManager& manager, const std::function<bool(const std::function<bool()>&)>& wait)
{
    bool settled = false;
    const auto connection
        = QObject::connect(&manager, &quillorna::DictationManager::startSettled, [&settled] { settled = true; });
    manager.startDictation();
    const bool done = wait([&settled] { return settled; });
    QObject::disconnect(connection);
    return done;
}

}  // namespace testing_support
