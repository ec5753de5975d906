// The whole program during a dictation with the built-in recognizer, on a private X11
// desktop with a sound server whose microphone speaks: what the program costs while it
// waits and while the user speaks (CPU time and wake-ups summed over all its threads), and
// how that compares with the recognizer library's own program, pocketsphinx_continuous,
// decoding the same speech with the same model at the same time. Needs Xvfb, openbox,
// PulseAudio, flite, sox and pocketsphinx, and the test target window (built with the tests).

#include "Median.h"
#include "RunInApplication.h"

#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/linux/pocketsphinx/PocketSphinxModels.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "support/DesktopSession.h"
#include "support/PrivatePulseServer.h"
#include "support/ProcessSample.h"
#include "support/ServiceProcess.h"
#include "support/SpeechSamples.h"
#include "support/TargetWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::PrivatePulseServer;

testing_support::DesktopSession* desktop = nullptr;

// Runs the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// About `seconds` of speech: a few sentences, read with short breaths between them.
QByteArray speechOf(double seconds)
{
    const auto sentence = testing_support::speechAs16kMono(
        QStringLiteral("Please send the report to the team by Friday. The meeting moves to nine in the morning, "
                       "and the budget needs one more review."),
        nullptr);
    if (!sentence) {
        return {};
    }
    QByteArray speech;
    while (double(speech.size()) / 2 / 16000 < seconds) {
        speech += *sentence + testing_support::silence16kMono(0.4);
    }
    return speech;
}

// Writes 16 kHz mono 16-bit samples as a WAV file.
bool writeWave(const QString& path, const QByteArray& samples)
{
    QByteArray header;
    const auto add32 = [&](quint32 value) {
        header += QByteArray(4, 0);
        qToLittleEndian(value, header.data() + header.size() - 4);
    };
    const auto add16 = [&](quint16 value) {
        header += QByteArray(2, 0);
        qToLittleEndian(value, header.data() + header.size() - 2);
    };
    header += "RIFF";
    add32(quint32(36 + samples.size()));
    header += "WAVEfmt ";
    add32(16);
    add16(1);
    add16(1);
    add32(16000);
    add32(16000 * 2);
    add16(2);
    add16(16);
    header += "data";
    add32(quint32(samples.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + samples) == header.size() + samples.size();
}

// The CPU time (user and system) of a program run to its end, its output discarded.
std::optional<double> cpuSecondsOf(const QStringList& command)
{
    std::vector<QByteArray> arguments;
    for (const QString& argument : command) {
        arguments.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        return std::nullopt;
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What pocketsphinx_continuous, the recognizer library's own program, costs per second of
// the speech, decoding it from a file with the model the program uses: its CPU time for
// the speech less that for half a second of it (loading the model, starting up), over
// the seconds between them.
class ReferenceDecoding
{
public:
    explicit ReferenceDecoding(const QByteArray& speech)
        : m_seconds(double(speech.size() - startBytes) / 2 / 16000)
    {
        const auto model
            = platform::pocketsphinx::PocketSphinxModels(platform::pocketsphinx::PocketSphinxModels::defaultRoot())
                  .modelFor(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString longFile = m_folder.filePath(QStringLiteral("long.wav"));
        const QString shortFile = m_folder.filePath(QStringLiteral("short.wav"));
        if (!model || !m_folder.isValid() || !writeWave(longFile, speech)
            || !writeWave(shortFile, speech.left(startBytes))) {
            return;
        }
        const auto command = [&](const QString& file) {
            return QStringList {QStringLiteral("pocketsphinx_continuous"), QStringLiteral("-infile"), file,
                QStringLiteral("-hmm"), model->acousticModel, QStringLiteral("-lm"), model->languageModel,
                QStringLiteral("-dict"), model->dictionary, QStringLiteral("-logfn"), QStringLiteral("/dev/null")};
        };
        m_long = command(longFile);
        m_short = command(shortFile);
    }

    // One decoding of each file; may run on any thread.
    std::optional<double> cpuMsPerSecond() const
    {
        if (m_long.isEmpty()) {
            return std::nullopt;
        }
        const auto full = cpuSecondsOf(m_long);
        const auto start = cpuSecondsOf(m_short);
        if (!full || !start) {
            return std::nullopt;
        }
        return (*full - *start) * 1000.0 / m_seconds;
    }

private:
    // Half a second of 16 kHz mono 16-bit samples.
    static constexpr qsizetype startBytes = 16000;

    QTemporaryDir m_folder;
    double m_seconds;
    QStringList m_long;
    QStringList m_short;
};

// Decodes with the reference again and again on a thread of its own while the program
// dictates, so that both pay for whatever else the machine does at the time; at least
// `least` decodings, however long the dictation.
class ReferenceAlongside
{
public:
    ReferenceAlongside(const ReferenceDecoding& reference, int least)
        : m_thread([this, &reference, least] {
            while (int(m_runs.size()) < least || !m_stop) {
                const auto run = reference.cpuMsPerSecond();
                if (!run) {
                    m_failed = true;
                    return;
                }
                m_runs.push_back(*run);
            }
        })
    {
    }
    ~ReferenceAlongside()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
    }

    // Waits for the decoding under way; the median of all, or nothing when one failed.
    std::optional<double> finish()
    {
        m_stop = true;
        m_thread.join();
        if (m_failed || m_runs.empty()) {
            return std::nullopt;
        }
        return median(m_runs);
    }
    int runs() const { return int(m_runs.size()); }

private:
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_failed {false};
    std::vector<double> m_runs;
    std::thread m_thread;
};

// Idle, then while the user speaks for the argument's seconds, with the overlay on screen.
void BM_ProgramWhileDictating(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session");
        return;
    }
    const QByteArray speech = speechOf(double(state.range(0)));
    if (speech.isEmpty()) {
        state.SkipWithError("flite and sox are needed to make the speech sample");
        return;
    }
    const ReferenceDecoding reference(speech);
    // Also a figure of the reference on its own, before the program starts: how much the
    // dictation's company changes it.
    const std::optional<double> referenceAloneMs = reference.cpuMsPerSecond();
    if (!referenceAloneMs) {
        state.SkipWithError("pocketsphinx_continuous did not decode the speech");
        return;
    }
    PrivatePulseServer pulse(desktop->environment());
    if (!pulse.start()) {
        state.SkipWithError("the sound server did not start");
        return;
    }
    testing_support::TargetWindow target(*desktop, QStringLiteral("QuillornaBenchNotes"), QStringLiteral("Notes"));
    if (!target.start()) {
        state.SkipWithError("target window did not start");
        return;
    }
    platform::JsonFileUserDefaults settings(
        desktop->environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Quillorna/settings.json"));
    settings.setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings.setString(QStringLiteral("lastSeenMajorVersion"), QStringLiteral("3.15.0"));
    settings.waitForWrites();

    testing_support::ServiceProcess program(QStringLiteral(QUILLORNA_APP_BINARY), {}, pulse.environment());
    const auto hasLine = [&](const char* text) { return program.output().contains(text); };
    if (!program.start([&] { return hasLine("[Murmelink] Hotkey registered"); }, 30s)
        || !waitFor([&] { return hasLine("[Murmelink] Model pre-loaded, ready for instant dictation"); }, 30s)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const qint64 pid = program.process().processId();
    const auto pressShortcut = [&] {
        return desktop->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+d")});
    };
    // Start-up work (settings, fonts, the model) settles first.
    QThread::sleep(3);

    for (auto _ : state) {
        const testing_support::IdleCost idle = testing_support::measureIdleCost(pid, 10s);
        state.counters["idle_cpu_ms_per_s"] = idle.cpuMsPerSecond;
        state.counters["idle_wakeups_per_s"] = idle.wakeUpsPerSecond;

        // A sound card's source honours the fragment size the program asks the sound server
        // for; the test microphone passes on every write as it comes, so it writes them.
        pulse.feed(PrivatePulseServer::microphone, speech, PrivatePulseServer::FeedPace::realTime,
            platform::pulse::PulseAudioEngine::fragmentDuration);
        if (!pressShortcut() || !waitFor([&] { return pulse.hasRecordingStream(); }, 30s)) {
            state.SkipWithError("the dictation did not start");
            return;
        }
        // The overlay comes up and its animation runs from here on.
        QThread::msleep(500);
        const testing_support::ProcessSample speaking = testing_support::sampleProcess(pid);
        QElapsedTimer clock;
        clock.start();
        ReferenceAlongside alongside(reference, 3);
        if (!waitFor([&] { return pulse.isFeedDone(); }, 120s)) {
            state.SkipWithError("the microphone did not take the speech");
            return;
        }
        const testing_support::ProcessSample spoken = testing_support::sampleProcess(pid);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const std::optional<double> referenceMs = alongside.finish();
        if (!referenceMs) {
            state.SkipWithError("pocketsphinx_continuous did not decode the speech");
            return;
        }
        state.counters["reference_runs"] = alongside.runs();
        state.counters["reference_alone_cpu_ms_per_s"] = *referenceAloneMs;
        const double programMs = spoken.cpuMsPerSecondSince(speaking, seconds);
        const double recognizerMs = spoken.cpuSecondsSince(speaking, QStringLiteral("recognizer")) * 1000.0 / seconds;
        const QString mainThread = spoken.threads.count(pid) ? spoken.threads.at(pid).name : QString();
        state.counters["dictating_cpu_ms_per_s"] = programMs;
        state.counters["recognizer_cpu_ms_per_s"] = recognizerMs;
        state.counters["main_thread_cpu_ms_per_s"] = spoken.cpuSecondsSince(speaking, mainThread) * 1000.0 / seconds;
        state.counters["program_per_recognizer_cpu"] = recognizerMs > 0 ? programMs / recognizerMs : 0;
        state.counters["dictating_wakeups_per_s"] = spoken.wakeUpsPerSecondSince(speaking, seconds);
        state.counters["dictating_voluntary_wakeups_per_s"] = spoken.voluntaryWakeUpsPerSecondSince(speaking, seconds);
        state.counters["reference_cpu_ms_per_s"] = *referenceMs;
        state.counters["program_per_reference_cpu"] = programMs / *referenceMs;
        state.SetIterationTime(seconds);
        // The voluntary wake-ups of the busiest threads over the whole time spoken.
        state.SetLabel(
            spoken.voluntaryWakeUpsByThreadNameSince(speaking).mid(0, 5).join(QStringLiteral(", ")).toStdString());

        pressShortcut();
        if (!waitFor([&] { return hasLine("[Murmelink][stop] T4 state reset complete"); }, 60s)) {
            state.SkipWithError("the dictation did not end");
            return;
        }
    }
}
BENCHMARK(BM_ProgramWhileDictating)->Arg(20)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    testing_support::DesktopSession session;
    if (session.start()) {
        desktop = &session;
    } else {
        std::fprintf(stderr, "No desktop session: %s\n", qPrintable(session.unavailableReason()));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarksInApplication(argc, argv);
}
