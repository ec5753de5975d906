#pragma once

#include "platform/Workspace.h"

#include <QHash>

namespace platform {

// A workspace whose applications, front window and titles a test sets by hand.
class ScriptedWorkspace : public Workspace
{
    Q_OBJECT

public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmostApplication() const override;
    QList<RunningApplication> runningApplications() const override { return running; }
    void activate(const RunningApplication& application) override;
    std::optional<QString> focusedWindowTitle(const RunningApplication& application) const override;
    QStringList windowTitles(const RunningApplication& application) const override;
    QString ownBundleIdentifier() const override { return ownIdentifier; }

    // Puts the application in front and tells observers, as a user's click would.
    void bringToFront(const RunningApplication& application);
    // Puts the application in front without telling anyone.
    void setFrontmost(const std::optional<RunningApplication>& application) { m_frontmost = application; }
    void setTitle(const RunningApplication& application, const std::optional<QString>& title);
    // The titles of all the application's windows, in window order; without them the
    // application has one window, titled as setTitle says.
    void setWindowTitles(const RunningApplication& application, const QStringList& titles);

    QList<RunningApplication> running;
    QString ownIdentifier = QStringLiteral("com.quillorna.test");
    // How activate() behaves: the application is in front after this many looks at the
    // frontmost application, or never.
    bool activationSucceeds = true;
    int looksUntilActivated = 0;
    QList<RunningApplication> activationRequests;
    mutable int titleQueries = 0;
    mutable int frontmostQueries = 0;

private:
    std::optional<RunningApplication> m_frontmost;
    mutable std::optional<RunningApplication> m_pendingActivation;
    mutable int m_looksLeft = 0;
    QHash<quint64, std::optional<QString>> m_titles;
    QHash<quint64, QStringList> m_windowTitles;
};

}  // namespace platform
