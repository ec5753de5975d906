// The settings window's first opening through the second-start route (the request a second
// launch sends over the local socket), on a private X11 desktop with a tray, beside a
// minimal Qt Widgets program that opens a window of the same size on the same kind of
// request: the time from the request until the window is shown, and the longest time the
// main thread is kept from its event loop from the request until a second after that.
// Needs Xvfb, openbox, trayer and perf (linux-perf), with access to the kernel's tracepoints.

#include "Median.h"
#include "RunOnTrayDesktop.h"

#include "support/DesktopSession.h"
#include "support/ServiceProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

testing_support::DesktopSession* desktop = nullptr;

// The main thread's event-loop waits, as the kernel sees them: `perf trace` records each
// poll() and ppoll() of the thread with its start and length, from the kernel's syscall
// tracepoints, so the process is neither stopped nor slowed as under a ptrace tracer, and no
// sampler can miss a short wait. A block is the time from the end of one wait to the start
// of the next: everything the event loop did (or waited for outside the loop) in between.
class MainThreadBlocks
{
public:
    explicit MainThreadBlocks(qint64 pid)
        : m_pid(pid)
    {
    }
    ~MainThreadBlocks() { stop(); }

    // False when the tracer did not start (no `perf`, or no access to the tracepoints).
    bool start()
    {
        m_log = std::make_unique<QTemporaryFile>();
        if (!m_log->open()) {
            return false;
        }
        m_tracer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tracer.start(QStringLiteral("perf"),
            {QStringLiteral("trace"), QStringLiteral("-e"), QStringLiteral("poll,ppoll"), QStringLiteral("-t"),
                QString::number(m_pid), QStringLiteral("-o"), m_log->fileName()});
        if (!m_tracer.waitForStarted(5000)) {
            return false;
        }
        // perf sets up its tracepoints before it records; the waits of an idle program come
        // only every few seconds, so give it a moment rather than waiting for a first line.
        QThread::msleep(1500);
        return m_tracer.state() == QProcess::Running;
    }
    // The longest stretch between two waits since start(), in milliseconds.
    double stop()
    {
        if (m_tracer.state() == QProcess::NotRunning) {
            return m_longestMs;
        }
        ::kill(pid_t(m_tracer.processId()), SIGINT);
        if (!m_tracer.waitForFinished(10000)) {
            m_tracer.kill();
            m_tracer.waitForFinished();
        }
        m_longestMs = longestGap(m_log->readAll());
        return m_longestMs;
    }

private:
    // perf trace's lines: "  1234.567 ( 5.163 ms): poll(ufds: ..., timeout_msecs: 5) = 0 (Timeout)".
    static double longestGap(const QByteArray& log)
    {
        static const QRegularExpression line(QStringLiteral(R"(^\s*([0-9.]+) \(\s*([0-9.]+) ms\):.*\bp?poll\()"));
        double longest = 0;
        double lastEnd = -1;
        for (const QByteArray& text : log.split('\n')) {
            const auto match = line.match(QString::fromUtf8(text));
            if (!match.hasMatch()) {
                continue;
            }
            const double begin = match.captured(1).toDouble();
            if (lastEnd >= 0) {
                longest = std::max(longest, begin - lastEnd);
            }
            lastEnd = begin + match.captured(2).toDouble();
        }
        return longest;
    }

    qint64 m_pid;
    QProcess m_tracer;
    std::unique_ptr<QTemporaryFile> m_log;
    double m_longestMs = 0;
};

// Whether a top-level window with the given title is mapped on the desktop, as the window
// manager lists it.
class WindowWatch
{
public:
    WindowWatch()
        : m_connection(xcb_connect(desktop->display().toLocal8Bit().constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_clientList = atom("_NET_CLIENT_LIST");
        m_name = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
    }
    ~WindowWatch() { xcb_disconnect(m_connection); }

    bool isShown(const QByteArray& title)
    {
        const auto windows = property(m_root, m_clientList, XCB_ATOM_WINDOW);
        const auto* ids = reinterpret_cast<const xcb_window_t*>(windows.constData());
        for (int i = 0; i < int(windows.size() / sizeof(xcb_window_t)); ++i) {
            if (property(ids[i], m_name, m_utf8) != title) {
                continue;
            }
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, ids[i]), nullptr),
                &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                return true;
            }
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 4096), nullptr),
            &std::free);
        if (!reply) {
            return {};
        }
        return QByteArray(
            static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = 0;
    xcb_atom_t m_name = 0;
    xcb_atom_t m_utf8 = 0;
};

struct Opening {
    double shownMs = -1;
    double longestBlockMs = -1;
};

// Sends the second start's request over the local socket and watches until the window
// titled `title` is shown, then a second more.
std::optional<Opening> openThroughSocket(qint64 pid, const QString& socketPath, const QByteArray& title)
{
    WindowWatch windows;
    MainThreadBlocks blocks(pid);
    // The tracer first: the program drops a connection that sends no request for a while.
    if (!blocks.start()) {
        std::fprintf(stderr, "perf trace did not start: the main thread's waits cannot be seen\n");
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000)) {
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    socket.write("reopen\n");
    socket.flush();
    Opening opening;
    while (clock.elapsed() < 20000) {
        if (windows.isShown(title)) {
            opening.shownMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    if (opening.shownMs < 0) {
        return std::nullopt;
    }
    QThread::msleep(1000);
    opening.longestBlockMs = blocks.stop();
    return opening;
}

// Settings of a user who finished the introduction and saw what is new.
void writeReturningUser()
{
    desktop->run(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("mkdir -p \"$XDG_CONFIG_HOME/Quillorna\" && printf '%s' "
                           "'{\"hasCompletedOnboarding\": true, \"lastSeenMajorVersion\": \"3.15.0\", "
                           "\"selectedEngine\": \"apple_speech\"}' "
                           "> \"$XDG_CONFIG_HOME/Quillorna/settings.json\"")});
}

std::optional<Opening> openProgramSettings()
{
    writeReturningUser();
    const QProcessEnvironment environment = desktop->environment();
    testing_support::ServiceProcess program(QStringLiteral(QUILLORNA_APP_BINARY), {}, environment);
    if (!program.start([&] { return program.output().contains("[Murmelink] Hotkey registered"); }, 30s)) {
        return std::nullopt;
    }
    // Start-up work (settings, fonts, the model of the built-in recognizer) settles first.
    QThread::sleep(3);
    const QString socketPath
        = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/quillorna.socket");
    auto opening = openThroughSocket(program.process().processId(), socketPath, "Quillorna Settings");
    program.stop();
    return opening;
}

std::optional<Opening> openReferenceWindow()
{
    const QProcessEnvironment environment = desktop->environment();
    const QString socketPath
        = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/reference-window.socket");
    testing_support::ServiceProcess program(QStringLiteral(REFERENCE_WINDOW_BINARY), {socketPath}, environment);
    if (!program.start([&] { return program.output().contains("LISTENING"); }, 30s)) {
        return std::nullopt;
    }
    QThread::sleep(3);
    auto opening = openThroughSocket(program.process().processId(), socketPath, "Reference Window");
    program.stop();
    return opening;
}

// Each iteration opens both, one after the other, each in a fresh process. The time is the
// program's; the counters set it beside the reference: the median time until shown and the
// worst block over all openings, each with its ratio to the reference's.
void BM_SettingsWindowFirstOpening(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session with a tray");
        return;
    }
    std::vector<double> shown;
    std::vector<double> referenceShown;
    double worstBlock = 0;
    double referenceWorstBlock = 0;
    for (auto _ : state) {
        const auto reference = openReferenceWindow();
        const auto program = openProgramSettings();
        if (!reference || !program) {
            state.SkipWithError(reference ? "the settings window did not open" : "the reference window did not open");
            return;
        }
        state.SetIterationTime(program->shownMs / 1000.0);
        shown.push_back(program->shownMs);
        referenceShown.push_back(reference->shownMs);
        worstBlock = std::max(worstBlock, program->longestBlockMs);
        referenceWorstBlock = std::max(referenceWorstBlock, reference->longestBlockMs);
    }
    state.counters["shown_ms"] = median(shown);
    state.counters["reference_shown_ms"] = median(referenceShown);
    state.counters["shown_ratio"] = median(shown) / median(referenceShown);
    state.counters["worst_block_ms"] = worstBlock;
    state.counters["reference_worst_block_ms"] = referenceWorstBlock;
    state.counters["block_ratio"] = worstBlock / referenceWorstBlock;
    std::printf("Settings window: shown after %.0f ms (reference %.0f ms, %.2fx, target <= 2x); longest main-thread "
                "block %.0f ms (reference %.0f ms, %.2fx, target <= 2x)\n",
        median(shown), median(referenceShown), median(shown) / median(referenceShown), worstBlock, referenceWorstBlock,
        worstBlock / referenceWorstBlock);
}
BENCHMARK(BM_SettingsWindowFirstOpening)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksOnTrayDesktop(argc, argv, desktop);
}
