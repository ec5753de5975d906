// Delivery on a private X11 desktop: the time from a dictation's final text to the paste
// key events with the target window already in front, and what the program costs idle and
// while the user dictates.
// Needs Xvfb, openbox and the test target window (built with the tests).

#include "pipeline/AccessibilityService.h"
#include "pipeline/DictationManager.h"
#include "pipeline/DictationOverlayController.h"
#include "pipeline/DictationStats.h"
#include "pipeline/HotkeyService.h"
#include "pipeline/LastDictationStore.h"
#include "pipeline/ProfileMatcher.h"
#include "platform/Clock.h"
#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/linux/QtClipboard.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedGlobalKeyboard.h"
#include "platform/scripted/ScriptedTrustPrompt.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeySynthesizer.h"
#include "settings/AppSettings.h"
#include "support/DesktopSession.h"
#include "support/FakeDictationCollaborators.h"
#include "support/FakeEngines.h"
#include "support/PrivatePulseServer.h"
#include "support/ServiceProcess.h"
#include "support/SpeechSamples.h"
#include "support/TargetWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>

#include <unistd.h>

namespace {

testing_support::DesktopSession* desktop = nullptr;

// The real key synthesis, noting when the paste key events have gone to the X server.
class TimedKeys : public platform::KeySynthesizer
{
public:
    explicit TimedKeys(platform::KeySynthesizer& keys)
        : m_keys(keys)
    {
    }
    bool canSynthesize() const override { return m_keys.canSynthesize(); }
    QString whatIsMissing() const override { return m_keys.whatIsMissing(); }
    bool preparePasteShortcut() override { return m_keys.preparePasteShortcut(); }
    void postPasteShortcut() override
    {
        m_keys.postPasteShortcut();
        postedAt = clock.nsecsElapsed();
    }

    QElapsedTimer clock;
    qint64 postedAt = -1;

private:
    platform::KeySynthesizer& m_keys;
};

// The delivery half of the program, on the real desktop, with the target in front.
struct DeliveryRig {
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings {defaults, updater, application};
    quillorna::DictationStats stats {defaults, platform::Clock::system()};
    quillorna::LastDictationStore lastDictation {
        defaults, platform::Clock::system(), [] { return false; }, [](const QString&) {}};
    platform::QtClipboard clipboard;
    platform::ScriptedTrustPrompt trustPrompt;
    platform::ScriptedGlobalKeyboard keyboard;
    platform::NotificationCenter notifications;
    testing_support::FakeLanguageModel languageModel;
    testing_support::FakeTranslator translator;
    platform::x11::X11Workspace workspace {*platform::x11::X11Connection::instance()};
    platform::x11::XTestKeySynthesizer xtest {*platform::x11::X11Connection::instance()};
    TimedKeys keys {xtest};
    testing_support::FakePlainEngine* speech = nullptr;
    std::unique_ptr<quillorna::AccessibilityService> delivery;
    std::unique_ptr<quillorna::HotkeyService> hotkeys;
    std::unique_ptr<quillorna::DictationManager> manager;

    DeliveryRig()
    {
        settings.setKeepInClipboard(true);
        delivery = std::make_unique<quillorna::AccessibilityService>(
            quillorna::AccessibilityService::Desktop {workspace, clipboard, keys, trustPrompt}, settings,
            platform::Clock::system(),
            [](std::chrono::milliseconds step) { QThread::msleep(static_cast<unsigned long>(step.count())); });
        hotkeys = std::make_unique<quillorna::HotkeyService>(settings, keyboard, notifications);
        quillorna::DictationManager::Services services {
            settings,
            *delivery,
            *hotkeys,
            [this] { return std::make_unique<quillorna::ProfileMatcher>(settings, workspace); },
            [] {
                return std::make_unique<quillorna::DictationOverlayController>(
                    &platform::OverlayPanel::create, platform::Clock::system());
            },
            languageModel,
            translator,
            stats,
            lastDictation,
            platform::Clock::system(),
        };
        quillorna::DictationManager::Engines engines;
        auto engine = std::make_unique<testing_support::FakePlainEngine>(quillorna::STTEngineType::appleSpeech);
        speech = engine.get();
        engines.appleSpeech = std::move(engine);
        manager = std::make_unique<quillorna::DictationManager>(std::move(services), std::move(engines));
        keys.clock.start();
    }
};

// From the engine's final text to the paste key events sent to the X server: the stop,
// clean-up, delivery into the frozen target (already in front), clipboard and XTest. The
// argument is the size in MB of an image another program holds on the clipboard while the
// user dictates (0: a short text); the clipboard is put back after each paste.
void BM_FinalTextToPasteKeyEvents(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session");
        return;
    }
    testing_support::TargetWindow target(*desktop, QStringLiteral("QuillornaBenchTarget"), QStringLiteral("Notes"));
    if (!target.start()) {
        state.SkipWithError("target window did not start");
        return;
    }
    DeliveryRig rig;
    rig.settings.setKeepInClipboard(false);
    rig.settings.setClipboardRestoreDelay(0.1);
    // Noise in 32-bit pixels: as PNG, about three bytes a pixel.
    const int imageSide = int(std::sqrt(double(state.range(0)) * 1e6 / 3));
    const auto silence = platform::setLogSink([](const QString&) {});
    for (auto _ : state) {
        state.PauseTiming();
        const bool copied = state.range(0) > 0
            ? target.request(QStringLiteral("copy-image %1 %1").arg(imageSide), QStringLiteral("COPIED")).has_value()
            : target.request(QStringLiteral("copy-text before"), QStringLiteral("COPIED")).has_value();
        if (!copied) {
            state.SkipWithError("the other program did not copy");
            break;
        }
        const quint64 changes = rig.clipboard.changeCount();
        while (rig.clipboard.changeCount() == changes) {
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();
        rig.speech->stopResult = QStringLiteral("The quick brown fox jumps over the lazy dog.");
        rig.manager->startDictation();
        while (!rig.speech->transcribing) {
            QCoreApplication::processEvents();
        }
        // The user speaks for a moment.
        QElapsedTimer speaking;
        speaking.start();
        while (speaking.elapsed() < 300) {
            QCoreApplication::processEvents();
        }
        rig.keys.postedAt = -1;
        const qint64 start = rig.keys.clock.nsecsElapsed();
        rig.manager->stopDictation();
        while (rig.keys.postedAt < 0) {
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(double(rig.keys.postedAt - start) / 1e9);
        // Let the target take the paste and the clipboard come back before the next pass.
        while (rig.manager->isDictating() || rig.manager->statusText() != QStringLiteral("Ready")) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    platform::setLogSink(silence);
}
BENCHMARK(BM_FinalTextToPasteKeyEvents)
    ->Arg(0)
    ->Arg(30)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(10);

// The whole way into the other program's text field, including its request for the
// clipboard's text and its own key handling.
void BM_FinalTextToTextInTarget(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session");
        return;
    }
    testing_support::TargetWindow target(*desktop, QStringLiteral("QuillornaBenchTarget"), QStringLiteral("Notes"));
    if (!target.start()) {
        state.SkipWithError("target window did not start");
        return;
    }
    DeliveryRig rig;
    const auto silence = platform::setLogSink([](const QString&) {});
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        target.request(QStringLiteral("clear"), QStringLiteral("CLEARED"));
        const QString text = QStringLiteral("Dictation number %1").arg(++round);
        state.ResumeTiming();
        rig.delivery->insertText(text, rig.workspace.frontmostApplication());
        if (!target.waitForFieldText(text, std::chrono::seconds(10))) {
            state.SkipWithError("the text did not arrive");
            break;
        }
    }
    platform::setLogSink(silence);
}
BENCHMARK(BM_FinalTextToTextInTarget)->Unit(benchmark::kMillisecond)->Iterations(20);

struct ProcessSample {
    double cpuSeconds = 0;
    // Each thread's CPU time, by thread id (the main thread's is the process id).
    std::map<qint64, double> threadCpuSeconds;
    long rssKiB = 0;
    // Summed over every thread of the process.
    long contextSwitches = 0;
};

double cpuSecondsIn(const QString& statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / ticks;
}

ProcessSample sample(qint64 pid)
{
    ProcessSample result;
    result.cpuSeconds = cpuSecondsIn(QStringLiteral("/proc/%1/stat").arg(pid));
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        result.threadCpuSeconds[thread.toLongLong()] = cpuSecondsIn(tasks + u'/' + thread + QStringLiteral("/stat"));
        QFile status(tasks + u'/' + thread + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (line.startsWith("VmRSS:")) {
                result.rssKiB = parts.value(1).toLong();
            } else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
                result.contextSwitches += parts.value(1).toLong();
            }
        }
    }
    return result;
}

// CPU time per second of the whole program, of its main thread and of its busiest other
// thread, and wake-ups per second over all its threads, between two samples.
void reportUse(
    benchmark::State& state, qint64 pid, const ProcessSample& before, const ProcessSample& after, double seconds)
{
    state.counters["cpu_ms_per_s"] = (after.cpuSeconds - before.cpuSeconds) * 1000.0 / seconds;
    state.counters["wakeups_per_s"] = double(after.contextSwitches - before.contextSwitches) / seconds;
    state.counters["rss_MiB"] = after.rssKiB / 1024.0;
    double mainThread = 0;
    double busiestOther = 0;
    for (const auto& [thread, cpu] : after.threadCpuSeconds) {
        const auto earlier = before.threadCpuSeconds.find(thread);
        const double used = cpu - (earlier == before.threadCpuSeconds.end() ? 0 : earlier->second);
        if (thread == pid) {
            mainThread = used;
        } else {
            busiestOther = std::max(busiestOther, used);
        }
    }
    state.counters["main_thread_cpu_ms_per_s"] = mainThread * 1000.0 / seconds;
    state.counters["busiest_other_thread_cpu_ms_per_s"] = busiestOther * 1000.0 / seconds;
}

// The program itself, set up and waiting for the shortcut: CPU time and wake-ups over ten
// idle seconds, and its resident memory.
void BM_IdleHost(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session");
        return;
    }
    testing_support::ServiceProcess host(QStringLiteral(QUILLORNA_APP_BINARY), {}, desktop->environment());
    if (!host.start(
            [&] { return host.output().contains("[Murmelink] Hotkey registered"); }, std::chrono::seconds(30))) {
        state.SkipWithError("the program did not start");
        return;
    }
    const qint64 pid = host.process().processId();
    // Start-up work (settings, fonts) settles first.
    QThread::sleep(2);
    constexpr int idleSeconds = 10;
    ProcessSample before;
    ProcessSample after;
    for (auto _ : state) {
        before = sample(pid);
        QThread::sleep(idleSeconds);
        after = sample(pid);
    }
    reportUse(state, pid, before, after, idleSeconds);
}
BENCHMARK(BM_IdleHost)->Unit(benchmark::kSecond)->Iterations(1);

// The program while the user dictates into the built-in recognizer: the microphone of a
// private sound server speaks without a stop, the overlay shows its waveform and the live
// text. CPU time and wake-ups over ten seconds; the busiest thread besides the main thread
// is the recognizer's.
void BM_DictatingHost(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session");
        return;
    }
    testing_support::PrivatePulseServer pulse(desktop->environment());
    if (!pulse.start()) {
        state.SkipWithError("no sound server");
        return;
    }
    const auto speech = testing_support::speechAs16kMono(
        QStringLiteral("we started the project in the spring with a small team and a short list of goals the first "
                       "goal was to make the system easy to use for people who have never seen it before so we "
                       "spent the first weeks talking to users and writing down what they needed"),
        nullptr);
    if (!speech) {
        state.SkipWithError("flite and sox are needed to make the speech sample");
        return;
    }
    testing_support::ServiceProcess host(QStringLiteral(QUILLORNA_APP_BINARY), {}, pulse.environment());
    if (!host.start([&] { return host.output().contains("[Murmelink] Model pre-loaded"); }, std::chrono::seconds(60))) {
        state.SkipWithError("the program did not start");
        return;
    }
    const qint64 pid = host.process().processId();
    QByteArray spoken;
    while (spoken.size() < 16000 * 2 * 30) {
        spoken += *speech;
    }
    pulse.feed(testing_support::PrivatePulseServer::microphone, spoken,
        testing_support::PrivatePulseServer::FeedPace::realTime);
    desktop->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+d")});
    QElapsedTimer waiting;
    waiting.start();
    while (!pulse.hasRecordingStream() && waiting.elapsed() < 20000) {
        QThread::msleep(50);
    }
    // The recognizer has words to show by then.
    QThread::sleep(3);
    constexpr int dictatingSeconds = 10;
    ProcessSample before;
    ProcessSample after;
    for (auto _ : state) {
        before = sample(pid);
        QThread::sleep(dictatingSeconds);
        after = sample(pid);
    }
    reportUse(state, pid, before, after, dictatingSeconds);
    desktop->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+d")});
}
BENCHMARK(BM_DictatingHost)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    testing_support::DesktopSession session;
    if (session.start()) {
        desktop = &session;
        qputenv("DISPLAY", session.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::fprintf(stderr, "No desktop session: %s\n", qPrintable(session.unavailableReason()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
