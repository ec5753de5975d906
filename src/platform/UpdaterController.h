#pragma once

#include "platform/Published.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// How a check ended: it failed, with the reason as a person can act on it, or it read the
// feed and found no update for this program or one.
struct UpdateCheckOutcome {
    enum class Kind { failed, upToDate, updateAvailable };
    Kind kind = Kind::failed;
    // Empty unless the check failed.
    QString failureReason;

    bool completed() const { return kind != Kind::failed; }
    bool operator==(const UpdateCheckOutcome&) const = default;
};

// The program's updater: one per process, made on first use. It reads the update feed,
// tells the user about a newer release in a small window of its own and links to its
// download page; it never downloads or installs anything itself.
class UpdaterController
{
public:
    virtual ~UpdaterController() = default;

    // A silent check: nothing is shown unless an update is found.
    virtual void checkForUpdatesInBackground() = 0;
    // A check started by the user: its outcome is always shown, also "up to date" and a
    // failure with its reason.
    virtual void checkForUpdates() = 0;
    // False while a check runs.
    virtual bool canCheckForUpdates() const = 0;
    // Delivers the current value at once and every later one, on the main thread.
    [[nodiscard]] virtual Subscription observeCanCheckForUpdates(std::function<void(const bool&)> observer) = 0;

    // When the last check that reached the feed finished; nothing before the first one.
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    // Forgets the last check (the program does so at every launch).
    virtual void resetLastUpdateCheckDate() = 0;
    // With automatic checks on, a background check runs once a day while the program runs.
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;

    // The program's say in what the updater offers and how its windows appear. The
    // channels hook is asked at each check: releases on a channel it does not return are
    // never offered. The two window hooks run just before an update is shown and once
    // the user is done with the updater's window (or a silent check ended); they may be
    // called on any thread.
    void setAllowedChannelsHook(std::function<QSet<QString>()> hook) { m_allowedChannels = std::move(hook); }
    void setWindowHooks(std::function<void()> willShowUpdate, std::function<void()> willFinishUpdate)
    {
        m_willShowUpdate = std::move(willShowUpdate);
        m_willFinishUpdate = std::move(willFinishUpdate);
    }
    QSet<QString> allowedChannels() const { return m_allowedChannels ? m_allowedChannels() : QSet<QString> {}; }
    void willShowUpdate() const
    {
        if (m_willShowUpdate) {
            m_willShowUpdate();
        }
    }
    void willFinishUpdate() const
    {
        if (m_willFinishUpdate) {
            m_willFinishUpdate();
        }
    }

    // How the last check ended, user or background (nothing before the first), at once and
    // again as each later check ends, on the main thread. A completed check has recorded its
    // date by then.
    [[nodiscard]] Subscription observeLastCheckOutcome(
        std::function<void(const std::optional<UpdateCheckOutcome>&)> observer)
    {
        return m_lastCheckOutcome.subscribe(std::move(observer));
    }

    static UpdaterController& shared();

protected:
    void reportCheckOutcome(UpdateCheckOutcome outcome) { m_lastCheckOutcome.assign(std::move(outcome)); }

private:
    Published<std::optional<UpdateCheckOutcome>> m_lastCheckOutcome;
    std::function<QSet<QString>()> m_allowedChannels;
    std::function<void()> m_willShowUpdate;
    std::function<void()> m_willFinishUpdate;
};

// Logs each request and counts it; for tests that need an updater but no feed.
class RecordingUpdaterController : public UpdaterController
{
public:
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    bool canCheckForUpdates() const override { return m_canCheck.value(); }
    Subscription observeCanCheckForUpdates(std::function<void(const bool&)> observer) override
    {
        return m_canCheck.subscribe(std::move(observer));
    }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }
    void resetLastUpdateCheckDate() override { lastCheck.reset(); }
    void setAutomaticallyChecksForUpdates(bool enabled) override { m_automatic = enabled; }
    bool automaticallyChecksForUpdates() const override { return m_automatic; }

    // Acts out a check starting or ending.
    void setCanCheckForUpdates(bool canCheck) { m_canCheck.assign(canCheck); }
    // Acts out how a check ended.
    void endCheck(UpdateCheckOutcome outcome) { reportCheckOutcome(std::move(outcome)); }

    int backgroundCheckCount = 0;
    int userCheckCount = 0;
    // The channels offered at the time of each background check.
    std::vector<QSet<QString>> channelsAtBackgroundChecks;
    std::optional<QDateTime> lastCheck;

private:
    Published<bool> m_canCheck {true};
    bool m_automatic = false;
};

}  // namespace platform
