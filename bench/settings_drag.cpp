// A drag of the paste-delay slider: two seconds of changes, one every 16 ms as a slider
// sends them. Measures how many times the settings file is written and how long the main
// thread spends on the changes (the setting's assignment and the events it posts; the idle
// wait between steps is not counted), on the real disk and on a disk whose sync takes 40 ms
// (a busy or slow disk). The outside reference, measured in the same run: one plain
// write()+fsync() of a file of the same size on the same disk.

#include "settings/AppSettings.h"

#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/UpdaterController.h"
#include "platform/linux/JsonFileUserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace quillorna;

namespace {

constexpr int dragMilliseconds = 2000;
constexpr int stepMilliseconds = 16;

platform::FileWriteCalls diskWithSyncDelay(std::chrono::milliseconds delay)
{
    platform::FileWriteCalls calls = platform::FileWriteCalls::system();
    calls.sync = [delay, system = calls.sync](int descriptor) {
        std::this_thread::sleep_for(delay);
        return system(descriptor);
    };
    return calls;
}

// The reference: one plain write of `size` bytes and its fsync, as any program saves a file.
double plainWriteSeconds(const QString& path, qint64 size, std::chrono::milliseconds syncDelay)
{
    const QByteArray bytes(size, 'x');
    QElapsedTimer timer;
    timer.start();
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    [[maybe_unused]] const auto written = ::write(descriptor, bytes.constData(), static_cast<size_t>(bytes.size()));
    std::this_thread::sleep_for(syncDelay);
    ::fsync(descriptor);
    ::close(descriptor);
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_PasteDelaySliderDrag(benchmark::State& state)
{
    const std::chrono::milliseconds syncDelay(state.range(0));
    const auto silence = platform::setLogSink([](const QString&) {});
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    double mainThreadSeconds = 0;
    double referenceSeconds = 0;
    int writes = 0;
    int drags = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Quillorna/settings.json"));
        auto defaults = std::make_unique<platform::JsonFileUserDefaults>(path, diskWithSyncDelay(syncDelay));
        AppSettings settings(*defaults, updater, application);
        settings.setSelectedEngine(STTEngineType::whisper);
        defaults->waitForWrites();
        const int writesBefore = defaults->fileWrites();
        state.ResumeTiming();

        QElapsedTimer drag;
        drag.start();
        int step = 0;
        while (drag.elapsed() < dragMilliseconds) {
            QElapsedTimer work;
            work.start();
            settings.setClipboardRestoreDelay(0.1 + 0.01 * (step++ % 100));
            QCoreApplication::processEvents();
            mainThreadSeconds += static_cast<double>(work.nsecsElapsed()) / 1e9;
            QThread::msleep(stepMilliseconds);
        }
        // The release: what the burst changed reaches the disk.
        QElapsedTimer release;
        release.start();
        QCoreApplication::processEvents();
        mainThreadSeconds += static_cast<double>(release.nsecsElapsed()) / 1e9;
        defaults->waitForWrites();
        state.PauseTiming();
        writes += defaults->fileWrites() - writesBefore;
        referenceSeconds
            += plainWriteSeconds(folder.filePath(QStringLiteral("reference.json")), QFile(path).size(), syncDelay);
        ++drags;
        defaults.reset();
        state.ResumeTiming();
    }
    platform::setLogSink(silence);
    state.counters["file_writes_per_drag"] = double(writes) / drags;
    state.counters["main_thread_ms_per_drag"] = mainThreadSeconds * 1e3 / drags;
    state.counters["reference_one_write_fsync_ms"] = referenceSeconds * 1e3 / drags;
}
BENCHMARK(BM_PasteDelaySliderDrag)
    ->Arg(0)
    ->Arg(40)
    ->ArgName("extra_sync_ms")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
