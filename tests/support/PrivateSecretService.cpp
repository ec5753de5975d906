/*
 * Runs a shell under dbus-run-session that prints the private bus's address and then becomes
 * either the keyring daemon or a long sleep. start() polls the captured output for that address
 * and, with a keyring, asks the bus whether the Secret Service name has an owner. The address
 * found there is what environment() and the query build on, so start() comes first.
 */
#include "support/PrivateSecretService.h"

#include <QFile>

#include <optional>

namespace testing_support {
namespace {

// A session bus that listens in the test's own folder and starts no services on demand,
// so nothing but the daemon started here can own the Secret Service name.
QByteArray busConfiguration(const QString& socketFolder)
{
    // With tmpdir the bus picks its own socket name in the folder, so the address is known only
    // once the bus runs and has to be read from its output.
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)"
        + socketFolder.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

}  // namespace

PrivateSecretService::PrivateSecretService(Kind kind)
    : m_kind(kind)
{
}

// Members are destroyed in reverse order, so m_process goes before m_root removes the folder it
// works in.
PrivateSecretService::~PrivateSecretService() = default;

bool PrivateSecretService::start()
{
    if (!programExists("dbus-run-session") || !programExists("gnome-keyring-daemon")) {
        m_errorText = "dbus-run-session and gnome-keyring-daemon are needed (packages dbus, gnome-keyring)";
        return false;
    }
    QProcessEnvironment environment = ServiceProcess::privateEnvironment(m_root.path());
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    const QString configPath = m_root.filePath("bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)
        || config.write(busConfiguration(environment.value("XDG_RUNTIME_DIR"))) < 0) {
        m_errorText = "cannot write " + configPath;
        return false;
    }
    // Flushes the configuration before the bus reads it.
    config.close();

    // --unlock reads the login keyring's password from standard input and creates the
    // keyring with it, unlocked.
    const QString service = m_kind == Kind::keyring
        ? "echo quillorna-test | exec gnome-keyring-daemon --foreground --unlock --components=secrets"
        : "exec sleep 3600";
    // The address is echoed first because the service command does not return while it is in use.
    // dbus-run-session ends the bus when its command exits, which is why the daemon stays in the
    // foreground and the bus alone is kept up by a sleep of an hour.
    m_process = std::make_unique<ServiceProcess>("dbus-run-session",
        QStringList {
            "--config-file=" + configPath, "--", "sh", "-c", "echo \"BUS=$DBUS_SESSION_BUS_ADDRESS\"; " + service},
        environment);
    const bool ready = m_process->start(
        [this] {
            if (m_busAddress.isEmpty()) {
                const QByteArray output = m_process->output();
                const qsizetype start = output.indexOf("BUS=");
                const qsizetype end = output.indexOf('\n', start);
                // Without the newline the address may have arrived only in part, so wait for more
                // output.
                if (start < 0 || end < 0) {
                    return false;
                }
                // Skips the four characters of "BUS=": for "BUS=unix:x\n", start is 0 and end is
                // 10, which leaves the 6 characters "unix:x".
                m_busAddress = output.mid(start + 4, end - start - 4);
            }
            return m_kind == Kind::busWithoutKeyring || secretServiceAnswers();
        },
        std::chrono::seconds(30));
    if (!ready) {
        m_errorText = m_process->errorText();
    }
    return ready;
}

QProcessEnvironment PrivateSecretService::environment() const
{
    // m_process is created in start(), so this must not be called earlier. The bus address is
    // added because dbus-run-session sets it only for its own child.
    QProcessEnvironment environment = m_process->process().processEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(m_busAddress));
    return environment;
}

bool PrivateSecretService::secretServiceAnswers() const
{
    QProcess query;
    // The question goes to the bus itself, so it gets an answer even while nobody owns the Secret
    // Service name.
    query.start("dbus-send",
        {"--bus=" + QString::fromUtf8(m_busAddress), "--print-reply", "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    return query.waitForFinished(10000) && query.exitCode() == 0 && query.readAll().contains("boolean true");
}

bool useSessionBusForThisProcess(const QByteArray& address)
{
    // Keeps the first address for the life of the process. Asking for the same one again succeeds;
    // another one is refused and the environment stays as it was.
    static std::optional<QByteArray> chosen;
    if (chosen) {
        return *chosen == address;
    }
    chosen = address;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

}  // namespace testing_support
