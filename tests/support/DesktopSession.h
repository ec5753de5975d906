#pragma once

#include "support/ServiceProcess.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace testing_support {

// A private X11 desktop for one test program: an Xvfb server on a free display and an
// openbox window manager (without one there is no active window to speak of).
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts both programs; false with the reason in unavailableReason() when a program
    // is missing or did not come up.
    bool start();
    bool isRunning() const { return m_running; }
    // Whether start() failed because Xvfb, openbox or xdotool is not installed (a test may
    // skip then; any other failure is a failure).
    bool isProgramMissing() const { return m_programMissing; }
    QString unavailableReason() const { return m_reason; }

    // ":N".
    QString display() const { return m_display; }
    // Private home and runtime folders, DISPLAY, the xcb platform for Qt programs, and no
    // session bus (so no keyring either).
    QProcessEnvironment environment() const;
    // Runs a command-line tool (xdotool...) on this display; false when it failed.
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;

    // Starts a system tray (trayer, along the top edge) and waits until it owns the tray
    // selection; false with the reason in unavailableReason() when it did not.
    bool startTrayHost();
    // Where a window of `windowClass` that another client embedded (a tray icon) is on the
    // screen, or nothing while there is none or it is not yet shown.
    std::optional<QRect> embeddedWindowGeometry(const QString& windowClass) const;
    // The title of the window the window manager reports as active, or nothing.
    std::optional<QString> activeWindowTitle() const;
    // The class part of its WM_CLASS ("Quillorna" of "quillorna\0Quillorna"), or nothing.
    std::optional<QString> activeWindowClass() const;
    // The screen as it is shown now.
    QImage grabScreen() const;

    // The session the desktop test program started before its Qt application.
    static DesktopSession* shared();
    static void setShared(DesktopSession* session);

private:
    bool startServer(int display);
    bool canConnect() const;
    bool windowManagerAnnouncedItself() const;

    QTemporaryDir m_root;
    QString m_display;
    QString m_reason;
    bool m_running = false;
    bool m_programMissing = false;
    std::unique_ptr<ServiceProcess> m_server;
    std::unique_ptr<ServiceProcess> m_windowManager;
    std::unique_ptr<ServiceProcess> m_trayHost;
};

}  // namespace testing_support
