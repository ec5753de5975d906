// The program in a desktop with a tray (Xvfb, openbox, trayer): how long a launch takes
// until the dictation shortcut is registered and until the tray holds the icon, and what
// the idle program costs with its icon in the tray.

#include "IdleProgram.h"
#include "RunOnTrayDesktop.h"

#include "support/DesktopSession.h"
#include "support/ServiceProcess.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

testing_support::DesktopSession* desktop = nullptr;

void writeReturningUser(const QString& engine = QStringLiteral("apple_speech"))
{
    desktop->run(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("mkdir -p \"$XDG_CONFIG_HOME/Quillorna\" && printf '%s' "
                           "'{\"hasCompletedOnboarding\": true, \"lastSeenMajorVersion\": \"3.15.0\", "
                           "\"selectedEngine\": \"%1\"}' "
                           "> \"$XDG_CONFIG_HOME/Quillorna/settings.json\"")
                .arg(engine)});
}

// From the launch to the shortcut's registration line, and to the icon in the tray.
void BM_LaunchToShortcutAndTrayIcon(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session with a tray");
        return;
    }
    writeReturningUser();
    double hotkeyTotal = 0;
    double iconTotal = 0;
    for (auto _ : state) {
        testing_support::ServiceProcess program(QStringLiteral(QUILLORNA_APP_BINARY), {}, desktop->environment());
        QElapsedTimer clock;
        clock.start();
        if (!program.start([] { return true; }, 10s)) {
            state.SkipWithError("the program did not start");
            return;
        }
        // Both watched at once: each moment is taken when it is first seen.
        double hotkey = -1;
        double icon = -1;
        while ((hotkey < 0 || icon < 0) && clock.elapsed() < 30000) {
            if (hotkey < 0 && program.output().contains("[Murmelink] Hotkey registered")) {
                hotkey = clock.nsecsElapsed() / 1e6;
            }
            if (icon < 0) {
                const auto geometry = desktop->embeddedWindowGeometry(QStringLiteral("Quillorna"));
                if (geometry && geometry->width() > 1) {
                    icon = clock.nsecsElapsed() / 1e6;
                }
            }
            program.process().waitForReadyRead(1);
        }
        if (hotkey < 0 || icon < 0) {
            state.SkipWithError("no shortcut registration or no icon in the tray");
            return;
        }
        state.SetIterationTime(std::max(hotkey, icon) / 1000.0);
        hotkeyTotal += hotkey;
        iconTotal += icon;
        program.stop();
    }
    state.counters["ms_to_hotkey_registered"] = hotkeyTotal / double(state.iterations());
    state.counters["ms_to_icon_in_tray"] = iconTotal / double(state.iterations());
}
BENCHMARK(BM_LaunchToShortcutAndTrayIcon)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The program with its icon in the tray, waiting for the shortcut: CPU time and wake-ups
// over ten idle seconds, and its resident memory. With the built-in recognizer chosen its
// model is loaded at start-up; with a cloud engine nothing is.
void BM_IdleWithTrayIcon(benchmark::State& state)
{
    if (!desktop) {
        state.SkipWithError("no desktop session with a tray");
        return;
    }
    const bool builtInRecognizer = state.range(0) != 0;
    state.SetLabel(builtInRecognizer ? "built-in recognizer, model loaded" : "cloud engine, no model");
    writeReturningUser(builtInRecognizer ? QStringLiteral("apple_speech") : QStringLiteral("deepgram"));
    measureIdleProgram(state, desktop->environment());
}
BENCHMARK(BM_IdleWithTrayIcon)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksOnTrayDesktop(argc, argv, desktop);
}
