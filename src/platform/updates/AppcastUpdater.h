#pragma once

#include "platform/Clock.h"
#include "platform/UpdaterController.h"
#include "platform/updates/Appcast.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class UpdateUserInterface;
class UserDefaults;

// Checks the update feed over HTTP(S). One check at a time; the outcome of a user check
// is always shown, a background check shows only an update it found.
class AppcastUpdater : public QObject, public UpdaterController
{
    Q_OBJECT

public:
    struct Configuration {
        QUrl feedUrl;
        QString currentVersion;
        // Compared with the items' minimum system version.
        QString systemVersion;
    };

    AppcastUpdater(Configuration configuration, UserDefaults& defaults, Clock& clock, UpdateUserInterface& window,
        QObject* parent = nullptr);
    ~AppcastUpdater() override;

    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    bool canCheckForUpdates() const override { return m_canCheck.value(); }
    Subscription observeCanCheckForUpdates(std::function<void(const bool&)> observer) override;
    std::optional<QDateTime> lastUpdateCheckDate() const override;
    void resetLastUpdateCheckDate() override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    bool automaticallyChecksForUpdates() const override { return m_automatic; }

    // The feed of the released program; QUILLORNA_APPCAST_URL replaces it.
    static QUrl standardFeedUrl();
    // The running program's check: the standard feed, the version this build reports and
    // the kernel's version.
    static Configuration standardConfiguration();
    // The user-defaults key of the last check's date.
    static const QString lastCheckKey;

private:
    void startCheck(bool userInitiated);
    void finishCheck(QNetworkReply* reply, bool userInitiated);
    void present(const std::variant<std::vector<AppcastItem>, QString>& outcome, bool userInitiated);
    void scheduleAutomaticCheck();

    Configuration m_configuration;
    UserDefaults& m_defaults;
    Clock& m_clock;
    UpdateUserInterface& m_window;
    std::unique_ptr<QNetworkAccessManager> m_network;
    Published<bool> m_canCheck {true};
    bool m_automatic = false;
    ScheduledWork m_automaticCheck;
};

}  // namespace platform
