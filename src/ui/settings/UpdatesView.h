#pragma once

#include "platform/Published.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace platform {
class UpdaterController;
}

namespace quillorna {

class AppSettings;
class CheckForUpdatesViewModel;

// One release of the history the Updates panel shows, newest first.
struct Release {
    QString version;
    QString date;
    QStringList changes;
};
const QList<Release>& releaseHistory();

// "Last checked: never (will check on next launch)" or "Last checked: 5 minutes ago".
QString lastCheckedDescription(const std::optional<QDateTime>& lastCheck, const QDateTime& now);

// One release: the version in the accent gradient, its date, "Latest" on the newest, and
// its changes.
class ReleaseCard : public QWidget
{
    Q_OBJECT

public:
    ReleaseCard(const Release& release, bool isLatest, QWidget* parent = nullptr);
    bool isLatest() const { return m_isLatest; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Tints the "Latest" tag and the plus marks with the accent that reads on the background.
    void tintAccents();

    bool m_isLatest;
    QLabel* m_latest = nullptr;
    QList<QLabel*> m_plusMarks;
};

// The Updates panel: version and build, "Check for Updates" with the last check and the
// check's status, the beta channel switch and the release history. The last-check line is
// worked out again each time the panel comes on screen and each time a check ends.
class UpdatesView : public QWidget
{
    Q_OBJECT

public:
    UpdatesView(CheckForUpdatesViewModel& model, AppSettings& settings, platform::UpdaterController& updater,
        std::function<QDateTime()> now, QWidget* parent = nullptr);
    ~UpdatesView() override;

    QPushButton* checkButton() const { return m_check; }
    QLabel* lastCheckedLabel() const { return m_lastChecked; }
    QLabel* statusLabel() const { return m_status; }
    QCheckBox* betaSwitch() const { return m_beta; }
    QList<ReleaseCard*> releaseCards() const { return m_cards; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLastCheck();

    platform::UpdaterController& m_updater;
    std::function<QDateTime()> m_now;
    QPushButton* m_check;
    QLabel* m_lastChecked;
    QLabel* m_status;
    QCheckBox* m_beta;
    QList<ReleaseCard*> m_cards;
    std::vector<platform::Subscription> m_subscriptions;
};

}  // namespace quillorna
