#pragma once

#include "pipeline/DictationManager.h"
#include "pipeline/DictationStats.h"
#include "pipeline/LastDictationStore.h"
#include "support/FakeDictationCollaborators.h"

#include <QObject>

#include <functional>
#include <memory>

namespace testing_support {

// Collaborators a test brings to take the place of the fakes: the real delivery, shortcut,
// matcher, overlay, language model or translation, or a store the test shares with
// another part of the program. Whatever is left empty stays a fake.
struct DictationServiceReplacements {
    quillorna::TextDelivery* delivery = nullptr;
    quillorna::DictationShortcut* shortcut = nullptr;
    std::function<std::unique_ptr<quillorna::ActiveProfileSource>()> makeProfileMatcher;
    std::function<std::unique_ptr<quillorna::DictationOverlay>()> makeOverlay;
    quillorna::LanguageModelProcessor* languageModel = nullptr;
    quillorna::TextTranslator* translator = nullptr;
    quillorna::LastDictationStore* lastDictation = nullptr;
};

// What a dictation manager needs besides its engines, on fakes: a test brings the engines
// and finds the delivered text in `delivery`, the overlay's calls in `overlay`.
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

    // The services as the manager takes them.
    quillorna::DictationManager::Services services(
        quillorna::AppSettings& settings, DictationServiceReplacements real = {})
    {
        if (!real.makeProfileMatcher) {
            real.makeProfileMatcher = [this] { return std::make_unique<ForwardingProfileSource>(profileSource); };
        }
        if (!real.makeOverlay) {
            real.makeOverlay = [this] {
                auto made = std::make_unique<FakeOverlay>();
                overlay = made.get();
                return made;
            };
        }
        return {settings, real.delivery ? *real.delivery : delivery, real.shortcut ? *real.shortcut : shortcut,
            std::move(real.makeProfileMatcher), std::move(real.makeOverlay),
            real.languageModel ? *real.languageModel : languageModel, real.translator ? *real.translator : translator,
            stats, real.lastDictation ? *real.lastDictation : lastDictation, m_clock};
    }

    std::unique_ptr<quillorna::DictationManager> makeManager(quillorna::AppSettings& settings,
        quillorna::DictationManager::Engines engines, DictationServiceReplacements real = {})
    {
        return std::make_unique<quillorna::DictationManager>(services(settings, std::move(real)), std::move(engines));
    }

    // The profile in front at every dictation (none unless a test sets one), and how often
    // the manager matched it.
    FakeProfileSource profileSource;
    std::optional<quillorna::Profile>& activeProfile = profileSource.profile;
    // The manager's overlay, once it made one.
    FakeOverlay* overlay = nullptr;
    FakeTextDelivery delivery;
    FakeShortcut shortcut;
    FakeLanguageModel languageModel;
    FakeTranslator translator;
    quillorna::DictationStats stats;
    quillorna::LastDictationStore lastDictation;

private:
    class ForwardingProfileSource : public quillorna::ActiveProfileSource
    {
    public:
        explicit ForwardingProfileSource(FakeProfileSource& source)
            : m_source(source)
        {
        }
        void matchActiveProfile() override { m_source.matchActiveProfile(); }
        std::optional<quillorna::Profile> activeProfile() const override { return m_source.activeProfile(); }

    private:
        FakeProfileSource& m_source;
    };

    platform::Clock& m_clock;
};

// A profile that dictates Spanish and delivers English through the engine's own live
// translation.
inline quillorna::Profile liveTranslationProfile()
{
    quillorna::Profile profile;
    profile.name = QStringLiteral("Spanish to English");
    profile.inputLanguageCode = QStringLiteral("es");
    profile.outputLanguageCode = QStringLiteral("en");
    profile.translateNatively = true;
    return profile;
}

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
