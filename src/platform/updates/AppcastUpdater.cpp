#include "platform/updates/AppcastUpdater.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/updates/UpdateUserInterface.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {
namespace {

constexpr auto automaticCheckInterval = std::chrono::hours(24);
constexpr int feedTimeoutMilliseconds = 30'000;

void logUpdates(const QString& message)
{
    logLine(QStringLiteral("[Quillorna][updates] ") + message);
}

}  // namespace

const QString AppcastUpdater::lastCheckKey = QStringLiteral("updates.lastCheckDate");

QUrl AppcastUpdater::standardFeedUrl()
{
    const QString override = qEnvironmentVariable("QUILLORNA_APPCAST_URL");
    if (!override.isEmpty()) {
        return QUrl(override);
    }
    return QUrl(QStringLiteral("https://quillorna.app/updates/appcast.xml"));
}

AppcastUpdater::AppcastUpdater(
    Configuration configuration, UserDefaults& defaults, Clock& clock, UpdateUserInterface& window, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_defaults(defaults)
    , m_clock(clock)
    , m_window(window)
{
}

AppcastUpdater::~AppcastUpdater()
{
    m_automaticCheck.cancel();
}

Subscription AppcastUpdater::observeCanCheckForUpdates(std::function<void(const bool&)> observer)
{
    return m_canCheck.subscribe(std::move(observer));
}

std::optional<QDateTime> AppcastUpdater::lastUpdateCheckDate() const
{
    return m_defaults.date(lastCheckKey);
}

void AppcastUpdater::resetLastUpdateCheckDate()
{
    m_defaults.remove(lastCheckKey);
}

void AppcastUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_automatic = enabled;
    m_automaticCheck.cancel();
    if (enabled) {
        scheduleAutomaticCheck();
    }
}

void AppcastUpdater::scheduleAutomaticCheck()
{
    m_automaticCheck = m_clock.schedule(automaticCheckInterval, this, [this] {
        checkForUpdatesInBackground();
        scheduleAutomaticCheck();
    });
}

void AppcastUpdater::checkForUpdatesInBackground()
{
    startCheck(false);
}

void AppcastUpdater::checkForUpdates()
{
    startCheck(true);
}

void AppcastUpdater::startCheck(bool userInitiated)
{
    if (!m_canCheck.value()) {
        logUpdates(QStringLiteral("A check is already running"));
        return;
    }
    m_canCheck.assign(false);
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(m_configuration.feedUrl);
    request.setTransferTimeout(feedTimeoutMilliseconds);
    request.setHeader(
        QNetworkRequest::UserAgentHeader, QStringLiteral("Quillorna/%1 (Linux)").arg(m_configuration.currentVersion));
    logUpdates(QStringLiteral("Checking %1 (%2)")
                   .arg(m_configuration.feedUrl.toDisplayString(),
                       userInitiated ? QStringLiteral("user") : QStringLiteral("background")));
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finishCheck(reply, userInitiated); });
}

void AppcastUpdater::finishCheck(QNetworkReply* reply, bool userInitiated)
{
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::variant<std::vector<AppcastItem>, QString> outcome;
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        outcome = QStringLiteral("The update server answered with HTTP status %1.").arg(status.toInt());
    } else if (reply->error() != QNetworkReply::NoError) {
        outcome = QStringLiteral("The update server could not be reached: %1.").arg(reply->errorString());
    } else {
        outcome = parseAppcast(reply->readAll());
        if (std::holds_alternative<std::vector<AppcastItem>>(outcome)) {
            m_defaults.setDate(lastCheckKey, m_clock.now());
        }
    }
    m_canCheck.assign(true);
    present(outcome, userInitiated);
}

void AppcastUpdater::present(const std::variant<std::vector<AppcastItem>, QString>& outcome, bool userInitiated)
{
    const auto finished = [this] { willFinishUpdate(); };
    if (const auto* reason = std::get_if<QString>(&outcome)) {
        logUpdates(QStringLiteral("Check failed: ") + *reason);
        if (userInitiated) {
            m_window.showCheckFailed(*reason, finished);
        } else {
            finished();
        }
        return;
    }
    const UpdateCriteria criteria {m_configuration.currentVersion, m_configuration.systemVersion, allowedChannels()};
    const std::optional<AppcastItem> update
        = newestApplicableItem(std::get<std::vector<AppcastItem>>(outcome), criteria);
    if (!update) {
        logUpdates(QStringLiteral("Up to date (%1)").arg(m_configuration.currentVersion));
        if (userInitiated) {
            m_window.showUpToDate(m_configuration.currentVersion, finished);
        } else {
            finished();
        }
        return;
    }
    logUpdates(QStringLiteral("Version %1 is available").arg(update->version));
    willShowUpdate();
    m_window.showUpdateAvailable(*update, m_configuration.currentVersion, finished);
}

}  // namespace platform
