// Delivery on a private X11 desktop: the time from a dictation's final text to the paste
// key events with the target window already in front, the longest stall of the main
// thread over a whole dictation with another program's large image on the clipboard
// against the same dictation with text there, and what the idle program costs.
// Needs Xvfb, openbox and the test target window (built with the tests).

#include "IdleProgram.h"
#include "Median.h"
#include "RunInApplication.h"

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
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/linux/QtClipboard.h"
#include "platform/scripted/ScriptedGlobalKeyboard.h"
#include "platform/scripted/ScriptedTrustPrompt.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeySynthesizer.h"
#include "settings/AppSettings.h"
#include "support/DesktopSession.h"
#include "support/FakeDictationCollaborators.h"
#include "support/FakeEngines.h"
#include "support/TargetWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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
    bool preparePasteShortcut(platform::PasteKeys keys) override { return m_keys.preparePasteShortcut(keys); }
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

// How late the main thread's event loop comes back to a timer that asks for it every
// millisecond: the longest gap between two of its turns is the longest stall.
class EventLoopLateness
{
public:
    EventLoopLateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap since start(), in seconds.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1e9;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The delivery half of the program, on the real desktop, with the target in front.
struct DeliveryRig {
    QTemporaryDir settingsFolder;
    platform::JsonFileUserDefaults defaults {settingsFolder.filePath(QStringLiteral("settings.json"))};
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

// Puts another program's data on the clipboard and waits until this process has seen
// the change: `megabytes` of an image of noise (as PNG, about three bytes a pixel), or
// a short text for 0. Returns why that did not happen, or nothing.
std::optional<const char*> copyInAnotherProgram(
    testing_support::TargetWindow& target, platform::Clipboard& clipboard, qint64 megabytes)
{
    const quint64 changes = clipboard.changeCount();
    const int imageSide = int(std::sqrt(double(megabytes) * 1e6 / 3));
    const bool copied = megabytes > 0
        ? target
              .request(
                  QStringLiteral("copy-image %1 %1").arg(imageSide), QStringLiteral("COPIED"), std::chrono::seconds(60))
              .has_value()
        : target.request(QStringLiteral("copy-text before"), QStringLiteral("COPIED")).has_value();
    if (!copied) {
        return "the other program did not copy";
    }
    QElapsedTimer waiting;
    waiting.start();
    while (clipboard.changeCount() == changes) {
        if (waiting.elapsed() > 20000) {
            return "the other program's copy did not reach the clipboard within 20 s";
        }
        QCoreApplication::processEvents();
    }
    return std::nullopt;
}

// The other program's window the text goes into, started on the desktop; none (and the
// benchmark skipped with the reason) when there is no desktop or it does not start.
std::unique_ptr<testing_support::TargetWindow> startTargetWindow(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session");
        return nullptr;
    }
    auto target = std::make_unique<testing_support::TargetWindow>(
        *desktop, QStringLiteral("QuillornaBenchTarget"), QStringLiteral("Notes"));
    if (!target->start()) {
        state.SkipWithError("target window did not start");
        return nullptr;
    }
    return target;
}

// From the engine's final text to the paste key events sent to the X server: the stop,
// clean-up, delivery into the frozen target (already in front), clipboard and XTest.
void BM_FinalTextToPasteKeyEvents(benchmark::State& state)
{
    const auto targetWindow = startTargetWindow(state);
    if (!targetWindow) {
        return;
    }
    testing_support::TargetWindow& target = *targetWindow;
    DeliveryRig rig;
    rig.settings.setKeepInClipboard(false);
    rig.settings.setClipboardRestoreDelay(0.1);
    // The argument: MB of an image of noise another program holds on the clipboard while
    // the user dictates (0: a short text).
    const auto silence = platform::setLogSink([](const QString&) {});
    for (auto _ : state) {
        state.PauseTiming();
        if (const auto failure = copyInAnotherProgram(target, rig.clipboard, state.range(0))) {
            state.SkipWithError(*failure);
            break;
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
        while (speaking.elapsed() < 500) {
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
BENCHMARK(BM_FinalTextToPasteKeyEvents)->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5);

// Longest main-thread stall of each clipboard kind, for the comparison at the end.
std::map<qint64, std::vector<double>> stallsByMegabytes;

// A whole dictation as the user lives it, from the shortcut through two seconds of
// speech, the paste and the clipboard coming back to "Ready": the longest time the main
// thread's event loop stood still (the overlay and the stop shortcut wait that long), and
// how often the settings file was written. The argument as above: MB of another program's
// image on the clipboard, 0 for a short text.
void BM_WholeDictationLongestMainThreadStall(benchmark::State& state)
{
    const auto targetWindow = startTargetWindow(state);
    if (!targetWindow) {
        return;
    }
    testing_support::TargetWindow& target = *targetWindow;
    DeliveryRig rig;
    rig.settings.setKeepInClipboard(false);
    rig.settings.setClipboardRestoreDelay(0.1);
    rig.defaults.synchronize();
    EventLoopLateness lateness;
    const auto silence = platform::setLogSink([](const QString&) {});
    std::vector<double> stalls;
    int writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (const auto failure = copyInAnotherProgram(target, rig.clipboard, state.range(0))) {
            state.SkipWithError(*failure);
            break;
        }
        state.ResumeTiming();
        const int writesBefore = rig.defaults.fileWrites();
        lateness.start();
        rig.speech->stopResult = QStringLiteral("The quick brown fox jumps over the lazy dog.");
        rig.manager->startDictation();
        QElapsedTimer speaking;
        speaking.start();
        while (speaking.elapsed() < 2000) {
            QCoreApplication::processEvents();
        }
        rig.keys.postedAt = -1;
        rig.manager->stopDictation();
        while (rig.keys.postedAt < 0) {
            QCoreApplication::processEvents();
        }
        const quint64 pasted = rig.clipboard.changeCount();
        while (rig.clipboard.changeCount() == pasted || rig.manager->statusText() != QStringLiteral("Ready")) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const double stall = lateness.stop();
        rig.defaults.waitForWrites();
        writes += rig.defaults.fileWrites() - writesBefore;
        stalls.push_back(stall * 1e3);
        state.SetIterationTime(stall);
    }
    platform::setLogSink(silence);
    if (stalls.empty()) {
        return;
    }
    state.counters["settings_writes_per_dictation"] = double(writes) / double(stalls.size());
    state.counters["worst_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    stallsByMegabytes[state.range(0)] = stalls;
}
BENCHMARK(BM_WholeDictationLongestMainThreadStall)
    ->Arg(0)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The whole way into the other program's text field, including its request for the
// clipboard's text and its own key handling.
void BM_FinalTextToTextInTarget(benchmark::State& state)
{
    const auto targetWindow = startTargetWindow(state);
    if (!targetWindow) {
        return;
    }
    testing_support::TargetWindow& target = *targetWindow;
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

// The program itself, set up and waiting for the shortcut: CPU time and wake-ups over ten
// idle seconds, and its resident memory.
void BM_IdleHost(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session");
        return;
    }
    measureIdleProgram(state, desktop->environment());
}
BENCHMARK(BM_IdleHost)->Unit(benchmark::kSecond)->Iterations(1);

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
    // The rig talks to the X server as the program does.
    platform::x11::prepareDisplayConnection();
    const int result = runBenchmarksInApplication(argc, argv);
    if (stallsByMegabytes.count(0) && stallsByMegabytes.count(30)) {
        const double text = median(stallsByMegabytes[0]);
        const double image = median(stallsByMegabytes[30]);
        std::printf("Longest main-thread stall over a dictation, median: %.1f ms with a 30 MB image on the clipboard, "
                    "%.1f ms with text: %.2fx (target <= 1.2x)\n",
            image, text, image / text);
    }
    return result;
}
