// The engine page with six Whisper models on disk of a few hundred files each: building the
// page's first screen and showing it, and one refresh (as at every showing and every second
// of a download). Both time the main thread only: the folders are tested and measured on a
// worker, and the sections below the first screen are built in later turns.

#include "RunInApplication.h"

#include "engines/ModelManager.h"
#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "pipeline/AudioCaptureService.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/UpdaterController.h"
#include "platform/WhisperRuntime.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedAudioHardware.h"
#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "settings/AppSettings.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/EngineSettingsView.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/ParakeetDownloads.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace quillorna;

namespace {

// Six complete Whisper model folders of `filesPerModel` small files each, and the page's
// services on in-memory settings and keys.
struct PageServices {
    explicit PageServices(int filesPerModel)
    {
        platform::setLogSink([](const QString&) {});
        for (const WhisperModelSize size : allCases<WhisperModelSize>()) {
            const QString folder = models.modelFolder(size);
            QDir().mkpath(folder + QLatin1Char('/') + platform::WhisperRuntime::presenceComponent());
            for (int index = 0; index < filesPerModel; ++index) {
                QFile file(folder + QStringLiteral("/weights/part%1.bin").arg(index));
                QDir().mkpath(QFileInfo(file).path());
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(QByteArray(512, 'w'));
                }
            }
        }
        models.refreshDownloadedModels();
        keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("llm-openai"), QStringLiteral("sk-bench"));
    }

    EngineSettingsView* makePage()
    {
        auto* deepgram = new CloudKeyBlockModel({KeychainProvider::Entry::deepgram, keyServices},
            {QUrl(QStringLiteral("http://127.0.0.1:9/v1/auth/token")), "Authorization", QStringLiteral("Token ")});
        auto* scribe = new CloudKeyBlockModel({KeychainProvider::Entry::elevenLabs, keyServices},
            {QUrl(QStringLiteral("http://127.0.0.1:9/v1/user")), "xi-api-key", QString()});
        return new EngineSettingsView(settings,
            {[] {
                 return QList<AudioInputDevice> {{1, QStringLiteral("bench"), QStringLiteral("Microphone")}};
             },
                openAIKey, deepgram, scribe, models, parakeetDownloads});
    }

    // Lets the key readings off the main thread come back, outside the timing.
    static void drain()
    {
        while (platform::backgroundWorkInFlight() > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(100);
        }
        QCoreApplication::processEvents();
    }

    QTemporaryDir root;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    AppSettings settings {defaults, updater, application};
    platform::InMemoryKeyStore keys;
    QNetworkAccessManager network;
    LLMService languageModels {defaults, keys, network, ServiceEndpoints::standard()};
    TranslationService translation {keys, network, ServiceEndpoints::standard()};
    KeyServices keyServices {keys, languageModels, translation, network, ServiceEndpoints::standard()};
    KeychainProvider openAIKey {KeychainProvider::Entry::openAISpeech, keyServices};
    platform::ScriptedWhisperRuntime whisper {root.path()};
    platform::FakeClock clock;
    ModelManager models {whisper, clock};
    platform::ScriptedAudioHardware hardware;
    AudioCaptureService capture {hardware, settings, clock};
    platform::ScriptedParakeetRuntime parakeet {root.path() + QStringLiteral("/parakeet")};
    ParakeetDownloads parakeetDownloads {models,
        {parakeet, [this] { return std::make_unique<ParakeetEngine>(capture, settings, parakeet, clock); },
            [this] { return std::make_unique<ParakeetRealtimeEngine>(capture, settings, parakeet, clock); }}};
};

// A tab switch to the Dictation tab: the page is built (with its first refresh) and shown.
void BM_BuildPage(benchmark::State& state)
{
    PageServices services(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<EngineSettingsView> page(services.makePage());
        page->resize(620, 600);
        page->show();
        benchmark::DoNotOptimize(page.get());
        state.PauseTiming();
        page.reset();
        PageServices::drain();
        state.ResumeTiming();
    }
}
// The argument is the number of files in each model folder; 0 shows what the folders cost.
BENCHMARK(BM_BuildPage)->Arg(300)->Arg(0)->Unit(benchmark::kMillisecond);

// One refresh of a page that stands: every folder tested and measured again.
void BM_RefreshPage(benchmark::State& state)
{
    PageServices services(static_cast<int>(state.range(0)));
    std::unique_ptr<EngineSettingsView> page(services.makePage());
    page->resize(620, 600);
    page->show();
    PageServices::drain();
    for (auto _ : state) {
        page->refresh();
        state.PauseTiming();
        PageServices::drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshPage)->Arg(300)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return runBenchmarksInApplication(argc, argv);
}
