#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace testing_support {

// A helper program a test starts for itself (an X server, an audio server, a keyring),
// stopped when the object goes away. Each instance gets private HOME, XDG_RUNTIME_DIR,
// XDG_CONFIG_HOME and XDG_DATA_HOME folders unless the caller passes an environment.
// The program runs in a process group of its own, and stopping ends the whole group, so
// that a wrapper (dbus-run-session, a shell) leaves none of its children behind.
class ServiceProcess
{
public:
    // A fresh environment with private home and runtime folders under `root`.
    static QProcessEnvironment privateEnvironment(const QString& root);

    ServiceProcess(QString program, QStringList arguments, QProcessEnvironment environment);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the program and waits until `isReady` answers true (polled every 20 ms) or the
    // timeout passes. Returns false, with the reason in errorText(), when it did not start,
    // exited or never became ready.
    bool start(std::function<bool()> isReady, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stop();

    bool isRunning() const;
    QString errorText() const { return m_errorText; }
    // Everything the program wrote to standard output and standard error so far.
    QByteArray output();
    QProcess& process() { return *m_process; }

private:
    QString m_program;
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QString m_errorText;
};

// Whether `program` can be found on PATH.
bool programExists(const QString& program);

}  // namespace testing_support
