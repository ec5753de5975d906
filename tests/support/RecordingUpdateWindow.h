#pragma once

#include "platform/updates/UpdateUserInterface.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace testing_support {

// Stands in for the updater's dialog: remembers what it was asked to show, one line each
// ("up to date 1.0", "update 1.1", "failed <reason>"), and lets a test close it.
class RecordingUpdateWindow : public platform::UpdateUserInterface
{
public:
    void showUpToDate(const QString& currentVersion, std::function<void()> closed) override
    {
        shown.append(QStringLiteral("up to date ") + currentVersion);
        m_closed = std::move(closed);
    }
    void showUpdateAvailable(const platform::AppcastItem& update, const QString&, std::function<void()> closed) override
    {
        shown.append(QStringLiteral("update ") + update.version);
        lastUpdate = update;
        m_closed = std::move(closed);
    }
    void showCheckFailed(const QString& reason, std::function<void()> closed) override
    {
        shown.append(QStringLiteral("failed ") + reason);
        m_closed = std::move(closed);
    }

    // The user closes the window.
    void close()
    {
        if (auto closed = std::exchange(m_closed, nullptr)) {
            closed();
        }
    }

    QStringList shown;
    std::optional<platform::AppcastItem> lastUpdate;

private:
    std::function<void()> m_closed;
};

}  // namespace testing_support
