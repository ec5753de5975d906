#pragma once

#include "platform/Clock.h"
#include "platform/UpdaterController.h"
#include "platform/updates/Appcast.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class BoundedReplyBody;
class UpdateUserInterface;
class UserDefaults;

// Checks the update feed over HTTPS (HTTP only on the loopback address). One check at a
// time, within a total deadline; the feed is read as it arrives, given up once larger than
// any feed can be, and parsed off the main thread. The outcome of a user check is always
// shown, a background check shows only an update it found; every outcome is reported to
// the observers of the last check's outcome.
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

    // The largest feed read, and how long a whole check may take.
    static constexpr qint64 maximumFeedBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds checkDeadline {60};

    // The feed of the released program; QUILLORNA_APPCAST_URL replaces it (a check refuses
    // an address that isAcceptableFeedUrl refuses, and says so).
    static QUrl standardFeedUrl();
    // The running program's check: the standard feed, the version this build reports and
    // the kernel's version.
    static Configuration standardConfiguration();
    // The user-defaults key of the last check's date.
    static const QString lastCheckKey;

private:
    using Outcome = std::variant<std::vector<AppcastItem>, QString>;
    void startCheck(bool userInitiated);
    void abortCheck(QNetworkReply* reply, const QString& reason);
    void finishCheck(QNetworkReply* reply, BoundedReplyBody& body, bool userInitiated);
    void endCheck(Outcome outcome, bool userInitiated);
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
    // The running check: its deadline, why it was given up.
    ScheduledWork m_deadline;
    std::optional<QString> m_abortReason;
};

}  // namespace platform
