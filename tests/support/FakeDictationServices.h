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

    // The services as the manager takes them. A test of the real language model or the real
    // translation hands those in to take the place of the fakes.
    quillorna::DictationManager::Services services(quillorna::AppSettings& settings,
        quillorna::LanguageModelProcessor* realLanguageModel = nullptr,
        quillorna::TextTranslator* realTranslator = nullptr)
    {
        return {settings, delivery, shortcut,
            [this] { return std::make_unique<ForwardingProfileSource>(profileSource); },
            [this] {
                auto made = std::make_unique<FakeOverlay>();
                overlay = made.get();
                return made;
            },
            realLanguageModel ? *realLanguageModel : languageModel, realTranslator ? *realTranslator : translator,
            stats, lastDictation, m_clock};
    }

    std::unique_ptr<quillorna::DictationManager> makeManager(
        quillorna::AppSettings& settings, quillorna::DictationManager::Engines engines)
    {
        return std::make_unique<quillorna::DictationManager>(services(settings), std::move(engines));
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
