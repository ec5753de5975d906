#include "app/DictationHost.h"
#include "app/SettingsWindow.h"
#include "pipeline/LastDictationStore.h"
#include "platform/Log.h"
#include "platform/x11/X11Session.h"
#include "settings/AppSettings.h"
#include "settings/ThemeService.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here; the event loop does the quitting.
void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// Ctrl+C or a session logout ends the event loop normally instead of killing the process
// in the middle of a settings write.
void quitOnTerminationSignals(QApplication& application)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte = 0;
        [[maybe_unused]] const auto received = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::makeStandardOutputLineBuffered();
    if (const auto missing = platform::x11::missingX11Session()) {
        std::fprintf(stderr, "%s\n", qPrintable(*missing));
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillorna"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals(application);

    // The first use of the settings happens here, so they load (and log) before anything else.
    quillorna::ThemeService::shared().start();
    // The last-dictation store loads (dropping a copy on disk older than a day) and takes
    // the settings' purge requests from the start.
    quillorna::LastDictationStore::shared();

    // The dictation manager is made on the next turn of the main loop, once start-up is done.
    quillorna::DictationHost dictation;
    dictation.start();

    // Until the tray menu offers it, the settings window is opened at start on request.
    std::unique_ptr<QWidget> settingsWindow;
    if (QCoreApplication::arguments().contains(QStringLiteral("--settings"))) {
        settingsWindow = quillorna::createSettingsWindow(quillorna::AppSettings::shared());
        settingsWindow->show();
    }

    return QApplication::exec();
}
