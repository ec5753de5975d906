#pragma once

#include "platform/Published.h"

#include <QObject>
#include <QString>

#include <optional>

namespace platform {
class Clock;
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
    // On the process-wide updater, application and clock.
    explicit CheckForUpdatesViewModel(QObject* parent = nullptr);
    CheckForUpdatesViewModel(platform::UpdaterController& updater, platform::DesktopApplication& application,
        platform::Clock& clock, QObject* parent = nullptr);
    ~CheckForUpdatesViewModel() override;

    // Follows the updater's flag, each value on the main loop's next turn.
    platform::Published<bool> canCheckForUpdates {true};
    // Nothing, "Checking…", "Already checking — please wait" or the completion text.
    platform::Published<std::optional<QString>> lastStatus;

    // The panel's button.
    void checkForUpdates();

    static const QString checkingText;
    static const QString alreadyCheckingText;
    static const QString completionText;

private:
    void markCheckComplete();

    platform::UpdaterController& m_updater;
    platform::DesktopApplication& m_application;
    platform::Clock& m_clock;
    platform::Subscription m_canCheckSubscription;
};

}  // namespace quillorna
