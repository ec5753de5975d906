// The engine page drawn on the test desktop, for a person to look at.

#include "DesktopFixture.h"
#include "PagesBuilt.h"

#include "engines/CloudEngineKey.h"
#include "engines/ModelManager.h"
#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "pipeline/AudioCaptureService.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/WhisperRuntime.h"
#include "platform/linux/QtDesktopApplication.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedAudioHardware.h"
#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "settings/AppSettings.h"
#include "support/EventLoopWait.h"
#include "support/Gate.h"
#include "support/Screenshots.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/EngineSettingsView.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/WhisperDownloads.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

using testing_support::DesktopTest;

// The members are built in the order they are declared, and later ones take references to earlier
// ones: the settings need the stores, the models need the whisper runtime and the clock, and the
// downloads need nearly all of them. Moving one up could hand it an object that does not exist
// yet. The temporary folder holds the model files and is removed with the fixture.
class EngineSettingsPageOnDesktopTest : public DesktopTest
{
protected:
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::InMemoryKeyStore keys;
    QNetworkAccessManager network;
    QTemporaryDir modelRoot;
    platform::ScriptedWhisperRuntime whisper {modelRoot.path()};
    platform::FakeClock clock;
    quillorna::ModelManager models {whisper, clock};
    platform::ScriptedAudioHardware hardware;
    quillorna::AudioCaptureService capture {hardware, settings, clock};
    platform::ScriptedParakeetRuntime parakeet {modelRoot.path() + QStringLiteral("/parakeet")};
    // The two factories build an engine only when they are called, and they read the members
    // through `this` at that moment.
    quillorna::ParakeetDownloads parakeetDownloads {models,
        {parakeet, [this] { return std::make_unique<quillorna::ParakeetEngine>(capture, settings, parakeet, clock); },
            [this] {
                return std::make_unique<quillorna::ParakeetRealtimeEngine>(capture, settings, parakeet, clock);
            }}};
};

// Puts every kind of row on one page: models that are present, partial, failed and in progress,
// and a stored key. All of it is prepared before the page is built, then the page is scrolled from
// section to section for the pictures. Most of the result is for the eye; only the banner is
// checked in code.
TEST_F(EngineSettingsPageOnDesktopTest, ThePageIsDrawn)
{
    keys.plant(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("dg-key"));
    settings.setSelectedEngine(quillorna::STTEngineType::deepgram);
    // Two sizes on disk, one download running and one that failed.
    for (const auto& [size, bytes] : {std::pair {quillorna::WhisperModelSize::base, qint64(145'000'000)},
             std::pair {quillorna::WhisperModelSize::largeTurbo, qint64(1'620'000'000)}}) {
        const QString folder = models.modelFolder(size);
        QDir().mkpath(folder + QLatin1Char('/') + platform::WhisperRuntime::presenceComponent());
        // resize sets the length without writing any data, so on a file system with sparse files
        // even the 1.62 GB model takes up almost no space.
        QFile weights(folder + QStringLiteral("/weights.bin"));
        ASSERT_TRUE(weights.open(QIODevice::WriteOnly) && weights.resize(bytes));
    }
    // A folder that is not a whole model: it offers Download and Delete.
    const QString partial
        = models.modelFolder(quillorna::WhisperModelSize::small) + QStringLiteral("/AudioEncoder.mlmodelc");
    QDir().mkpath(partial);
    QFile part(partial + QStringLiteral("/weights.bin"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly) && part.resize(40'000'000));
    // The files were made behind the manager's back, so it has to look at the folders again before
    // it can report them.
    models.refreshDownloadedModels();
    // Parakeet: v3 and Live 160 ms on disk, a v2 download that failed.
    for (const QString& part : {parakeet.tdtModelFolder(platform::ParakeetTdtVersion::v3) + "/Encoder.mlmodelc",
             parakeet.streamingModelFolder(platform::ParakeetStreamingChunk::ms160) + "/streaming_encoder.mlmodelc",
             parakeet.streamingModelFolder(platform::ParakeetStreamingChunk::ms160) + "/decoder.mlmodelc"}) {
        QDir().mkpath(part);
        QFile weights(part + QStringLiteral("/weights.bin"));
        ASSERT_TRUE(weights.open(QIODevice::WriteOnly) && weights.resize(120'000'000));
    }
    // The failure has to be in place before the download starts. The wait below lets it end, so
    // that the Whisper downloads do not begin while this one still counts as running.
    parakeet.failures["download"] = {QStringLiteral("The model could not be downloaded: the hub answered 503.")};
    parakeetDownloads.startDownload(quillorna::ParakeetModelVersion::v2);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !models.downloadingModel.value(); }));
    // Errors are looked up by model name, so only the tiny model fails and the medium one can go
    // on to the gate.
    whisper.loadErrors[quillorna::ModelManager::modelName(quillorna::WhisperModelSize::tiny)]
        = QStringLiteral("The model could not be downloaded: the connection was refused.");
    auto& downloads = quillorna::WhisperDownloads::of(models);
    downloads.startDownload(quillorna::WhisperModelSize::tiny);
    // Gives the tiny download time to fail before the hook below is set; a load that came later
    // would wait at the gate instead.
    QTest::qWait(50);
    testing_support::Gate gate;
    // Holds the medium load at the gate, which keeps its download running in all the pictures
    // until the gate is opened at the end.
    whisper.beforeLoad = [&](const QString&) { return gate.wait(); };
    downloads.startDownload(quillorna::WhisperModelSize::medium);
    // Time passes only when the fake clock is told, so the running download is 1 minute 15 seconds
    // old without any waiting.
    clock.advance(std::chrono::seconds(75));
    // Keys from memory: the picture needs no keyring.
    quillorna::LLMService languageModels(defaults, keys, network, quillorna::ServiceEndpoints::standard());
    quillorna::TranslationService translation(keys, network, quillorna::ServiceEndpoints::standard());
    const quillorna::KeyServices inMemory {
        keys, languageModels, translation, network, quillorna::ServiceEndpoints::standard()};
    const quillorna::KeychainProvider openAIKey(quillorna::KeychainProvider::Entry::openAISpeech, inMemory);
    // Both key blocks get a URL on the local machine, so a key check started from this page does
    // not reach the real service.
    auto* deepgram = new quillorna::CloudKeyBlockModel({quillorna::KeychainProvider::Entry::deepgram, inMemory},
        {QUrl(QStringLiteral("http://127.0.0.1:9/v1/auth/token")), "Authorization", QStringLiteral("Token ")});
    auto* scribe = new quillorna::CloudKeyBlockModel({quillorna::KeychainProvider::Entry::elevenLabs, inMemory},
        {QUrl(QStringLiteral("http://127.0.0.1:9/v1/user")), "xi-api-key", QString()});
    // The page scrolls in the page that holds it; here in a scroll area of its own.
    QScrollArea scroll;
    // The page takes the width of the viewport, so its texts wrap as they would in the window and
    // not at their preferred width.
    scroll.setWidgetResizable(true);
    auto* page = new quillorna::EngineSettingsView(settings,
        {[] {
             return QList<quillorna::AudioInputDevice> {
                 {1, QStringLiteral("alsa_input.usb"), QStringLiteral("USB Headset")}};
         },
            openAIKey, deepgram, scribe, models, parakeetDownloads});
    // The scroll area now owns the page. It is declared after the services and models the page
    // uses, so the page is destroyed before them.
    scroll.setWidget(page);
    scroll.resize(620, 600);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    // The keys and the folders are read off the main thread, the lower sections built later.
    ASSERT_TRUE(testing_support::pagesBuilt(scroll));
    QTest::qWait(100);
    testing_support::saveScreenshot(scroll, QStringLiteral("engine-page-top"));
    // Each picture starts a little above the section that `inside` belongs to.
    const auto showFrom = [&](QWidget* inside, const QString& name) {
        // The position is taken inside the page and so does not depend on the current scrolling. A
        // widget at 900 puts the bar at 852; near the end the bar stops at its maximum.
        scroll.verticalScrollBar()->setValue(inside->mapTo(page, QPoint(0, 0)).y() - 48);
        QTest::qWait(100);
        testing_support::saveScreenshot(scroll, name);
    };
    showFrom(page->whisperPicker(), QStringLiteral("engine-page-downloads"));
    showFrom(page->parakeetPicker(), QStringLiteral("engine-page-parakeet"));
    showFrom(page->badge(quillorna::STTEngineType::openAIRealtime), QStringLiteral("engine-page-cloud"));
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    QTest::qWait(100);
    testing_support::saveScreenshot(scroll, QStringLiteral("engine-page-comparison"));
    // An engine this build cannot run, chosen: the banner says so, in full.
    settings.setSelectedEngine(quillorna::STTEngineType::whisper);
    scroll.verticalScrollBar()->setValue(0);
    QTest::qWait(100);
    testing_support::saveScreenshot(scroll, QStringLiteral("engine-page-whisper-chosen"));
    QLabel* problem = page->bannerProblemLabel();
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().startsWith(QStringLiteral("Whisper transcription does not run on Linux")));
    EXPECT_GE(problem->height(), problem->heightForWidth(problem->width())) << "the reason is not cut";
    settings.setSelectedEngine(quillorna::STTEngineType::deepgram);
    // The same rows in the dark scheme, switched while the page is open.
    platform::QtDesktopApplication desktop;
    desktop.setAppearance(platform::ColorScheme::Dark);
    showFrom(page->whisperPicker(), QStringLiteral("engine-page-downloads-dark"));
    showFrom(page->parakeetPicker(), QStringLiteral("engine-page-parakeet-dark"));
    // Returns the process to its own scheme, which would otherwise stay dark for later tests.
    desktop.setAppearance(std::nullopt);
    // The load hook refers to the local gate, so the held download is let go and waited for before
    // the gate goes out of scope.
    gate.open();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !models.downloadingModel.value(); }));
}

}  // namespace
