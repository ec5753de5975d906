/*
 * Runs a helper program for a test and ends it together with its process group. start() launches
 * it and polls the caller's readiness check, while stop(), also called by the destructor, asks the
 * group to end before killing it. Output is gathered in one buffer, which also supplies the text
 * for start-up errors.
 */
#include "support/ServiceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testing_support {

QProcessEnvironment ServiceProcess::privateEnvironment(const QString& root)
{
    // Only the four variables set below are replaced; PATH and the rest carry over from the test
    // program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir base(root);
    for (const char* folder : {"home", "runtime", "config", "data"}) {
        base.mkpath(QString::fromLatin1(folder));
    }
    // Mode 0700, which the XDG base directory specification demands of the runtime folder.
    QFile::setPermissions(base.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), base.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), base.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), base.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));
    return environment;
}

ServiceProcess::ServiceProcess(QString program, QStringList arguments, QProcessEnvironment environment)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_process(std::make_unique<QProcess>())
{
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The helper runs in its own process group, so that stopping it also stops what it
    // started; a test that crashes must not leave its X server or other helpers running.
    m_process->setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

// The timeout counts from when the program has started, which may itself take up to 5 seconds.
// After a timeout the program keeps running until stop() or the destructor ends it.
bool ServiceProcess::start(std::function<bool()> isReady, std::chrono::milliseconds timeout)
{
    m_process->start(m_program, m_arguments);
    if (!m_process->waitForStarted(5000)) {
        m_errorText = m_program + QStringLiteral(" did not start: ") + m_process->errorString();
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeout.count()) {
        if (m_process->state() != QProcess::Running) {
            m_errorText = m_program + QStringLiteral(" exited early: ") + QString::fromLocal8Bit(output());
            return false;
        }
        if (isReady()) {
            return true;
        }
        // Returns early on new output, and lets QProcess notice an exit without an event loop.
        m_process->waitForReadyRead(20);
    }
    m_errorText = m_program + QStringLiteral(" was not ready in time: ") + QString::fromLocal8Bit(output());
    return false;
}

void ServiceProcess::stop()
{
    // Without a running process the id is 0, and signalling group 0 would hit the test program's
    // own group.
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        return;
    }
    // The whole group hears the signal at once; the leader is reaped only after that, so
    // the group's number cannot have been given to anyone else.
    const pid_t group = static_cast<pid_t>(m_process->processId());
    ::kill(-group, SIGTERM);
    // The program has 3 seconds to end by itself before the group is killed.
    if (!m_process->waitForFinished(3000)) {
        ::kill(-group, SIGKILL);
        m_process->waitForFinished(3000);
    }
}

bool ServiceProcess::isRunning() const
{
    return m_process->state() == QProcess::Running;
}

QByteArray ServiceProcess::output()
{
    // readAll() empties the process's buffer, so the text is accumulated for later calls.
    m_output += m_process->readAll();
    return m_output;
}

bool programExists(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace testing_support
