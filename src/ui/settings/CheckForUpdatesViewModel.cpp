#include "ui/settings/CheckForUpdatesViewModel.h"

#include "platform/Clock.h"
#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UpdaterController.h"

namespace quillorna {
namespace {

// The check's outcome is the updater's window's business; the status line only says
// that the check ran.
constexpr std::chrono::milliseconds followUpDelay {4000};

}  // namespace

const QString CheckForUpdatesViewModel::checkingText = QStringLiteral("Checking…");
const QString CheckForUpdatesViewModel::alreadyCheckingText = QStringLiteral("Already checking — please wait");
const QString CheckForUpdatesViewModel::completionText
    = QStringLiteral("Check complete (an available update is shown in the update window)");

CheckForUpdatesViewModel::CheckForUpdatesViewModel(QObject* parent)
    : CheckForUpdatesViewModel(platform::UpdaterController::shared(), platform::DesktopApplication::shared(),
        platform::Clock::system(), parent)
{
}

CheckForUpdatesViewModel::CheckForUpdatesViewModel(platform::UpdaterController& updater,
    platform::DesktopApplication& application, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
    , m_application(application)
    , m_clock(clock)
{
    m_canCheckSubscription = m_updater.observeCanCheckForUpdates([this](const bool& canCheck) {
        platform::postToMain(this, [this, canCheck] { canCheckForUpdates.assign(canCheck); });
    });
}

CheckForUpdatesViewModel::~CheckForUpdatesViewModel() = default;

void CheckForUpdatesViewModel::checkForUpdates()
{
    const std::optional<QDateTime> lastCheck = m_updater.lastUpdateCheckDate();
    platform::systemLogLine(
        QStringLiteral("[Quillorna] CheckForUpdatesViewModel.checkForUpdates: canCheck=%1, lastCheck=%2")
            .arg(canCheckForUpdates.value() ? QStringLiteral("true") : QStringLiteral("false"),
                lastCheck ? lastCheck->toString(Qt::ISODate) : QStringLiteral("nil")));
    if (!canCheckForUpdates.value()) {
        lastStatus.assign(alreadyCheckingText);
        return;
    }
    lastStatus.assign(checkingText);
    m_application.activateIgnoringOtherApps();
    m_updater.checkForUpdates();
    m_clock.schedule(followUpDelay, this, [this] { markCheckComplete(); });
}

void CheckForUpdatesViewModel::markCheckComplete()
{
    if (lastStatus.value() == checkingText) {
        lastStatus.assign(completionText);
    }
}

}  // namespace quillorna
