#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace platform {

// The software-update framework's controller: one per process, made on first use.
// Linux has no update framework that this program can drive, so the controller records
// and logs the requests it receives; the settings window builds its panel on this shape.
class UpdaterController
{
public:
    virtual ~UpdaterController() = default;

    // Asks for a silent check in the background; nothing is reported back.
    virtual void checkForUpdatesInBackground() = 0;
    // A check started by the user, with the framework's own user interface.
    virtual void checkForUpdates() = 0;
    virtual bool canCheckForUpdates() const = 0;
    // The updater's own preference for checking by itself now and then.
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    // Forgets when the last check ran, as if none had.
    virtual void clearLastUpdateCheckDate() = 0;

    // The extra update channels are asked for each time a check runs.
    void setBetaChannelWanted(std::function<bool()> wanted) { m_betaChannelWanted = std::move(wanted); }
    bool wantsBetaChannel() const { return m_betaChannelWanted && m_betaChannelWanted(); }

    static UpdaterController& shared();

private:
    std::function<bool()> m_betaChannelWanted;
};

// Logs each request and counts it; what runs on Linux and in tests.
class RecordingUpdaterController : public UpdaterController
{
public:
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    // There is no update service to check with.
    bool canCheckForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticChecks = enabled; }
    void clearLastUpdateCheckDate() override { ++lastCheckDateClears; }

    int backgroundCheckCount = 0;
    int userCheckCount = 0;
    bool automaticChecks = false;
    int lastCheckDateClears = 0;
    // Whether the beta channel was wanted at the time of each background check.
    std::vector<bool> betaChannelAtBackgroundChecks;
};

}  // namespace platform
