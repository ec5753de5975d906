#pragma once

#include "platform/Published.h"

#include <QObject>
#include <QString>

#include <optional>

namespace platform {
class DesktopApplication;
class UpdaterController;
}  // namespace platform

namespace quillorna {

// The state behind the Updates panel: whether a check can start now, and the status line
// under the button.
class CheckForUpdatesViewModel : public QObject
{
    Q_OBJECT

public:
    // On the process-wide updater and application.
    explicit CheckForUpdatesViewModel(QObject* parent = nullptr);
    CheckForUpdatesViewModel(
        platform::UpdaterController& updater, platform::DesktopApplication& application, QObject* parent = nullptr);
    ~CheckForUpdatesViewModel() override;

    // Follows the updater's flag, each value on the main loop's next turn.
    platform::Published<bool> canCheckForUpdates {true};
    // Nothing, "Checking…" or "Already checking — please wait" while a check runs, then how
    // the check ended as the updater reports it: the completion text, or "Check failed: "
    // and the reason.
    platform::Published<std::optional<QString>> lastStatus;

    // The panel's button.
    void checkForUpdates();

    static const QString checkingText;
    static const QString alreadyCheckingText;
    static const QString completionText;
    static QString failureText(const QString& reason);

private:
    bool isAwaitingOutcome() const;

    platform::UpdaterController& m_updater;
    platform::DesktopApplication& m_application;
    platform::Subscription m_canCheckSubscription;
    platform::Subscription m_outcomeSubscription;
};

}  // namespace quillorna
