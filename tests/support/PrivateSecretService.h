#pragma once

#include "support/ServiceProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {

// The keyring service the program files its API keys under, as other programs and a
// user's keyring see it; written out here so that a renamed service, which would lose
// every stored key, fails the tests.
inline const QString programKeyringService = QStringLiteral("com.murmelink.app");

// A Secret Service of the test's own: gnome-keyring-daemon, unlocked, on a private
// session bus (dbus-run-session with a configuration that activates nothing else), with a
// fresh HOME and XDG_DATA_HOME and without DISPLAY, so that no password prompt can
// appear and wait forever. Or, for the tests of a desktop without a keyring, the private
// bus alone.
class PrivateSecretService
{
public:
    enum class Kind { keyring, busWithoutKeyring };

    explicit PrivateSecretService(Kind kind = Kind::keyring);
    ~PrivateSecretService();

    // Starts the bus (and the keyring) and waits until the Secret Service answers.
    bool start();
    QString errorText() const { return m_errorText; }

    // The address of the private bus, for DBUS_SESSION_BUS_ADDRESS.
    QByteArray busAddress() const { return m_busAddress; }
    // An environment for other programs (secret-tool) that talk to this service.
    QProcessEnvironment environment() const;

private:
    bool secretServiceAnswers() const;

    Kind m_kind;
    QTemporaryDir m_root;
    std::unique_ptr<ServiceProcess> m_process;
    QByteArray m_busAddress;
    QString m_errorText;
};

// libsecret and GLib keep their connection to the session bus for the life of the
// process, so the bus must be chosen before the first key-store call. Returns false when
// this process already uses another bus (the test must then run in a process of its
// own, as ctest runs each test).
bool useSessionBusForThisProcess(const QByteArray& address);

}  // namespace testing_support
