#pragma once

#include "platform/RunningApplication.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

namespace platform {

// The desktop's applications: which one is in front, which are running, bringing one to
// the front, and the titles of their windows. Tells of each activation of another
// application by the signal applicationActivated, on the main thread.
class Workspace : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual QList<RunningApplication> runningApplications() const = 0;
    // Asks the desktop to bring the application's window to the front. Nothing is
    // confirmed here: the caller watches frontmostApplication().
    virtual void activate(const RunningApplication& application) = 0;
    // The title of the application's focused (else its own) window, or nothing.
    virtual std::optional<QString> focusedWindowTitle(const RunningApplication& application) const = 0;
    // The titles of all the application's windows, in the desktop's window order.
    virtual QStringList windowTitles(const RunningApplication& application) const = 0;

    // The identifier our own windows carry.
    virtual QString ownBundleIdentifier() const;
    // Applications are told apart by identifier; two missing identifiers count as equal.
    bool isOwnApplication(const RunningApplication& application) const;

    // The desktop session's workspace: X11 when Qt runs on xcb, else one that knows of no
    // application.
    static Workspace& shared();

signals:
    void applicationActivated(const platform::RunningApplication& application);
};

}  // namespace platform
