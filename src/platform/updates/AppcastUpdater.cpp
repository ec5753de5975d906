/*
 * Runs update checks from request to result. A check claims the single slot held in m_canCheck,
 * fetches the feed under a size limit and a deadline, has it parsed in the background, then frees
 * the slot and presents the outcome. Failures at any step travel the same way as a text in place
 * of the items, so every check that claimed the slot ends in endCheck. Whether the user asked is
 * passed along the whole path and decides if a failure or an up-to-date result is shown.
 */
#include "platform/updates/AppcastUpdater.h"

#include "platform/BackgroundWork.h"
#include "platform/BoundedReplyBody.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/updates/UpdateLinks.h"
#include "platform/updates/UpdateUserInterface.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {
namespace {

// The interval also sets the wait before the first automatic check. The timeout below limits a
// stalled transfer, not the whole check.
constexpr auto automaticCheckInterval = std::chrono::hours(24);
constexpr int feedTimeoutMilliseconds = 30'000;

QString feedTooLarge()
{
    return QStringLiteral("The update feed is too large.");
}

void logUpdates(const QString& message)
{
    logLine(QStringLiteral("[Quillorna][updates] ") + message);
}

}  // namespace

const QString AppcastUpdater::lastCheckKey = QStringLiteral("updates.lastCheckDate");

QUrl AppcastUpdater::standardFeedUrl()
{
    // A variable that is set but empty counts as not set.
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
    // Enabling again drops the waiting check and starts the 24 hours afresh, instead of leaving
    // two chains of checks running.
    m_automaticCheck.cancel();
    if (enabled) {
        scheduleAutomaticCheck();
    }
}

void AppcastUpdater::scheduleAutomaticCheck()
{
    // Each run schedules the next, whatever came of its check. A run that meets a check in
    // progress is skipped, and the next try is a full interval later.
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

// Both kinds of check start here. A request made while another check runs is logged and dropped,
// not queued, even when the user made it.
void AppcastUpdater::startCheck(bool userInitiated)
{
    if (!m_canCheck.value()) {
        logUpdates(QStringLiteral("A check is already running"));
        return;
    }
    m_canCheck.assign(false);
    // The slot is already claimed at this point, so a refusal has to go through endCheck; a plain
    // return would block all later checks.
    if (!isAcceptableFeedUrl(m_configuration.feedUrl)) {
        logUpdates(QStringLiteral("Refused feed address %1").arg(m_configuration.feedUrl.toDisplayString()));
        endCheck(QStringLiteral("The update feed address %1 is not allowed: it must start with https://.")
                     .arg(m_configuration.feedUrl.toDisplayString()),
            userInitiated);
        return;
    }
    // Created by the first check that gets this far, then kept for later ones.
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
    // Cleared before the request starts, so a reason left from an earlier check cannot be taken
    // for this one's.
    m_abortReason.reset();
    QNetworkReply* reply = m_network->get(request);
    // Read as it arrives, so that a feed too large is given up before it is all in memory.
    BoundedReplyBody* body
        = BoundedReplyBody::attach(reply, maximumFeedBytes, [this, reply] { abortCheck(reply, feedTooLarge()); });
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, body, userInitiated] { finishCheck(reply, *body, userInitiated); });
    // A server that keeps sending a byte now and then never trips the transfer timeout.
    const QPointer<QNetworkReply> running(reply);
    m_deadline = m_clock.schedule(checkDeadline, this, [this, running] {
        if (running) {
            abortCheck(running,
                QStringLiteral("The update server did not send the update feed within %1 seconds.")
                    .arg(checkDeadline.count()));
        }
    });
}

// Gives up the running check by noting why and asking the reply to abort. The abort makes the
// reply finish, and finishCheck then reports the noted reason. The first reason stays if the size
// limit and the deadline are both hit, and a reply that has already finished is left alone.
void AppcastUpdater::abortCheck(QNetworkReply* reply, const QString& reason)
{
    if (m_abortReason || reply->isFinished()) {
        return;
    }
    m_abortReason = reason;
    // Not from inside the reply's own signal: it finishes on a later turn.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void AppcastUpdater::finishCheck(QNetworkReply* reply, BoundedReplyBody& body, bool userInitiated)
{
    // Deleted on a later turn, because this runs inside the reply's own signal and the body is
    // still to be read.
    reply->deleteLater();
    m_deadline.cancel();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The order of these tests picks the clearest message. An abort also leaves a network error on
    // the reply, so the noted reason comes first. Qt reports a status such as 404 as an error as
    // well, so the status comes before the error. The status is not valid when no HTTP answer
    // arrived.
    if (m_abortReason) {
        endCheck(*std::exchange(m_abortReason, std::nullopt), userInitiated);
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        endCheck(QStringLiteral("The update server answered with HTTP status %1.").arg(status.toInt()), userInitiated);
    } else if (reply->error() != QNetworkReply::NoError) {
        endCheck(
            QStringLiteral("The update server could not be reached: %1.").arg(reply->errorString()), userInitiated);
    } else {
        QByteArray feed = body.take();
        // abortCheck ignores a finished reply, so a body found too large at the very end has no
        // abort reason and is caught here.
        if (body.isTooLarge()) {
            endCheck(feedTooLarge(), userInitiated);
            return;
        }
        // Parsed on a pool thread: the windows stay responsive however the feed is made.
        startBackgroundWork<Outcome>(
            this, [feed = std::move(feed)] { return parseAppcast(feed); },
            [this, userInitiated](Outcome outcome) {
                if (auto* items = std::get_if<std::vector<AppcastItem>>(&outcome)) {
                    // Set once a feed could be read, even if it offers nothing new. A failed check
                    // leaves the earlier date in place.
                    m_defaults.setDate(lastCheckKey, m_clock.now());
                    for (AppcastItem& item : *items) {
                        // Must be done before the outcome is presented, since the window receives
                        // a copy of the chosen item.
                        item.feedUrl = m_configuration.feedUrl;
                    }
                }
                endCheck(std::move(outcome), userInitiated);
            });
    }
}

void AppcastUpdater::endCheck(Outcome outcome, bool userInitiated)
{
    // Freed before presenting, so a new check requested while the outcome is being reported or
    // shown is not turned away as already running.
    m_canCheck.assign(true);
    present(outcome, userInitiated);
}

// Sorts the outcome into failed, up to date or update available. Each is logged and reported to
// observers before any window call. A background check stays silent for the first two, while an
// available update is shown whoever asked.
void AppcastUpdater::present(const std::variant<std::vector<AppcastItem>, QString>& outcome, bool userInitiated)
{
    // Passed to the window when something is shown and called directly when nothing is, so silent
    // checks finish their update too.
    const auto finished = [this] { willFinishUpdate(); };
    if (const auto* reason = std::get_if<QString>(&outcome)) {
        logUpdates(QStringLiteral("Check failed: ") + *reason);
        reportCheckOutcome({UpdateCheckOutcome::Kind::failed, *reason});
        if (userInitiated) {
            m_window.showCheckFailed(*reason, finished);
        } else {
            finished();
        }
        return;
    }
    // The allowed channels are asked for now rather than when the check began, so a change made
    // during the download counts.
    const UpdateCriteria criteria {m_configuration.currentVersion, m_configuration.systemVersion, allowedChannels()};
    const std::optional<AppcastItem> update
        = newestApplicableItem(std::get<std::vector<AppcastItem>>(outcome), criteria);
    if (!update) {
        logUpdates(QStringLiteral("Up to date (%1)").arg(m_configuration.currentVersion));
        reportCheckOutcome({UpdateCheckOutcome::Kind::upToDate, {}});
        if (userInitiated) {
            m_window.showUpToDate(m_configuration.currentVersion, finished);
        } else {
            finished();
        }
        return;
    }
    logUpdates(QStringLiteral("Version %1 is available").arg(update->version));
    reportCheckOutcome({UpdateCheckOutcome::Kind::updateAvailable, {}});
    // Called before the window opens, for background checks as well.
    willShowUpdate();
    m_window.showUpdateAvailable(*update, m_configuration.currentVersion, finished);
}

}  // namespace platform
