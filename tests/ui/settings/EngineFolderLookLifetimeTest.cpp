// The engine page measures the on-device model folders off the main thread. What that look
// reads is its own: the page, the model manager, the download objects and the runtimes may
// all go (a window closed, the program quitting) before the look has run.

#include "EngineSettingsPageFixture.h"

#include <optional>

namespace {

using quillorna::WhisperModelSize;

using EngineFolderLookLifetimeTest = ui_test::EngineSettingsPageFixture;

TEST_F(EngineFolderLookLifetimeTest, ThePageAndEverythingItLooksThroughMayGoBeforeTheLookRuns)
{
    const QString root = modelRoot.path() + QStringLiteral("/short-lived");
    auto whisperRuntime = std::make_unique<platform::ScriptedWhisperRuntime>(root);
    auto manager = std::make_unique<quillorna::ModelManager>(*whisperRuntime, clock);
    auto parakeetRuntime = std::make_unique<platform::ScriptedParakeetRuntime>(root + QStringLiteral("/parakeet"));
    auto downloads = std::make_unique<quillorna::ParakeetDownloads>(*manager, parakeetEngines(*parakeetRuntime));
    const QString whisperFolder = manager->modelFolder(WhisperModelSize::base);
    ASSERT_TRUE(ui_test::plantModelFolder(whisperFolder, 2'000'000));

    // The look is as slow as it gets: it starts only once everything it was asked through is gone.
    std::optional<platform::BackgroundWorkHold> slowLook(std::in_place);
    auto page = std::make_unique<quillorna::EngineSettingsView>(*settings,
        quillorna::EngineSettingsView::Services {
            listDevices, openAIKey, deepgramModel(), scribeModel(), *manager, *downloads});
    page->show();
    ASSERT_GE(platform::backgroundWorkInFlight(), 1) << "showing the page looks at the folders";
    page.reset();
    downloads.reset();
    manager.reset();
    parakeetRuntime.reset();
    whisperRuntime.reset();
    slowLook.reset();

    EXPECT_TRUE(backgroundWorkAnswered());
    EXPECT_TRUE(platform::WhisperRuntime::isCompleteModelFolder(whisperFolder)) << "a look only reads";
}

}  // namespace
