/*
 * Turns what the updater reports into the two values a panel can follow: whether a check may
 * start, and a status line. checkForUpdates() sets the line and starts the check, and the outcome
 * subscription later replaces the text. The line's text is also the state: comparing it with two
 * constants tells whether the user still waits, so no other text may equal them.
 */
#include "ui/settings/CheckForUpdatesViewModel.h"

#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UpdaterController.h"

namespace quillorna {

const QString CheckForUpdatesViewModel::checkingText = QStringLiteral("Checking…");
const QString CheckForUpdatesViewModel::alreadyCheckingText = QStringLiteral("Already checking — please wait");
const QString CheckForUpdatesViewModel::completionText
    = QStringLiteral("Check complete (an available update is shown in the update window)");

QString CheckForUpdatesViewModel::failureText(const QString& reason)
{
    return QStringLiteral("Check failed: ") + reason;
}

CheckForUpdatesViewModel::CheckForUpdatesViewModel(QObject* parent)
    : CheckForUpdatesViewModel(platform::UpdaterController::shared(), platform::DesktopApplication::shared(), parent)
{
}

CheckForUpdatesViewModel::CheckForUpdatesViewModel(
    platform::UpdaterController& updater, platform::DesktopApplication& application, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
    , m_application(application)
{
    // The flag is copied into the posted closure, which runs after this callback;
    // canCheckForUpdates can therefore trail the updater by a turn of the loop.
    m_canCheckSubscription = m_updater.observeCanCheckForUpdates([this](const bool& canCheck) {
        platform::postToMain(this, [this, canCheck] { canCheckForUpdates.assign(canCheck); });
    });
    // The status line tells how the check the user waits for ended; a check that ends while
    // nobody waits (a background one) leaves the line as it is.
    m_outcomeSubscription
        = m_updater.observeLastCheckOutcome([this](const std::optional<platform::UpdateCheckOutcome>& outcome) {
              if (outcome && isAwaitingOutcome()) {
                  // A failure with the reason "timeout" gives "Check failed: timeout". The line
                  // then matches neither waiting text, so later outcomes leave it alone until the
                  // button is used again.
                  lastStatus.assign(outcome->completed() ? completionText : failureText(outcome->failureReason));
              }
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
    // Set before the updater is asked: an outcome that came while the line still held another text
    // would be ignored.
    lastStatus.assign(checkingText);
    m_application.activateIgnoringOtherApps();
    m_updater.checkForUpdates();
}

// "Already checking" too: the check that runs ends with the outcome the user asked for.
bool CheckForUpdatesViewModel::isAwaitingOutcome() const
{
    return lastStatus.value() == checkingText || lastStatus.value() == alreadyCheckingText;
}

}  // namespace quillorna
