#pragma once

#include "support/ServiceProcess.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace testing_support {

class DesktopSession;

// A small window of our own in another process, to paste into: a text field that reports
// what it holds, a window class and title of the test's choosing, and commands to copy
// things to the clipboard or read it back.
class TargetWindow
{
public:
    TargetWindow(const DesktopSession& session, const QString& windowClass, const QString& title);

    // Starts the program and waits until its window is shown and has the keyboard.
    bool start();
    QString errorText() const { return m_process.errorText(); }
    quint32 windowId() const { return m_windowId; }
    qint64 processId() { return m_process.process().processId(); }

    // The field's text as last reported.
    QString fieldText();
    // Waits (running the event loop) until the field holds exactly `text`.
    bool waitForFieldText(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Sends a command line and waits for the reply line starting with `replyPrefix`;
    // returns the rest of that line.
    std::optional<QString> request(const QString& command, const QString& replyPrefix,
        std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // What the clipboard holds as seen from this other program.
    std::optional<QString> clipboardText();
    QStringList clipboardFormats();
    bool copyText(const QString& text);
    bool copyImage();

private:
    QStringList newLines();
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    ServiceProcess m_process;
    QStringList m_lines;
    QByteArray m_pending;
    quint32 m_windowId = 0;
    QString m_fieldText;
};

}  // namespace testing_support
