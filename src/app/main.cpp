#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/DesktopAppServices.h"
#include "app/SingleInstance.h"
#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "platform/ParakeetRuntime.h"
#include "platform/WhisperRuntime.h"
#include "platform/modelhub/ModelFolderDownload.h"
#include "platform/x11/X11Session.h"
#include "ui/settings/ControlStyle.h"

#include <QApplication>
#include <QFontDatabase>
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

// Ctrl+C, a session logout or the terminal the program runs in closing (a hang-up, also
// sent at a logout after the termination) ends the event loop normally: the settings
// changed in the last moments are written before the process ends, never cut off in the
// middle of a write.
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
    // Started with nohup, the program is to outlive the terminal: a hang-up stays ignored.
    struct sigaction inherited = {};
    if (sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // --help, --version and unknown options are answered before anything starts: no display,
    // no settings, no contact with a running copy.
    const quillorna::CommandLineRequest request
        = quillorna::readCommandLine(quillorna::commandLineArguments(argc, argv));
    if (const std::optional<int> status = quillorna::answerCommandLine(request)) {
        return *status;
    }
    platform::makeStandardOutputLineBuffered();
    if (const auto missing = platform::x11::missingX11Session(request.display)) {
        std::fprintf(stderr, "%s\n", qPrintable(*missing));
        return 1;
    }
    platform::x11::prepareDisplayConnection();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillorna"));
    QApplication::setQuitOnLastWindowClosed(false);
    quillorna::useControlStyle();
    quitOnTerminationSignals(application);

    // A second launch hands over to the running copy before it loads any settings.
    quillorna::SingleInstance instance;
    switch (instance.handOverToRunningInstance()) {
    case quillorna::SingleInstance::Outcome::handedOver:
        platform::logLine(QStringLiteral("[Quillorna] Quillorna is already running; its settings window was opened"));
        return 0;
    case quillorna::SingleInstance::Outcome::otherCopySilent:
        platform::logLine(QStringLiteral("[Quillorna] Another Quillorna holds %1 but does not answer; not starting")
                              .arg(instance.socketPath()));
        return 1;
    case quillorna::SingleInstance::Outcome::runHere:
        break;
    }
    // Model downloads that an earlier run did not see to their end (it crashed, or the
    // machine went down) left their staging folders; only those long untouched go, as a
    // copy on another machine sharing this home may be downloading into its own.
    platform::ModelFolderDownload::removeAbandonedDownloads(
        {platform::WhisperRuntime::shared().repositoryFolder(), platform::ParakeetRuntime::shared().modelsFolder()});

    // The fonts are listed from fontconfig's files at the first text measured, which would be
    // the first window's opening: they are read now, off the main thread.
    platform::startBackgroundWork([] { QFontDatabase::families(); }, [] {});

    quillorna::AppDelegate delegate(quillorna::desktopAppDelegateServices());
    QObject::connect(&instance, &quillorna::SingleInstance::reopenRequested, &delegate,
        &quillorna::AppDelegate::applicationShouldHandleReopen);
    delegate.applicationDidFinishLaunching();
    if (QCoreApplication::arguments().contains(QStringLiteral("--settings"))) {
        delegate.openSettings();
    }

    return QApplication::exec();
}
