#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace testing_support {

// A Secret Service that owns its name on the bus and never answers: a bus connection of its
// own that takes org.freedesktop.secrets and drops every call sent to it, as a keyring stuck
// behind an unlock prompt or hung in a loop would. Its calls are dropped on GLib's bus
// thread, so it stays silent whatever the test's main thread does.
class SilentSecretService
{
public:
    SilentSecretService() = default;
    ~SilentSecretService();
    SilentSecretService(const SilentSecretService&) = delete;
    SilentSecretService& operator=(const SilentSecretService&) = delete;

    // Connects to the bus at the address and takes the name; false with errorText() when it
    // could not.
    bool start(const QByteArray& busAddress);
    QString errorText() const { return m_errorText; }
    // How many calls it has left without an answer.
    int unansweredCalls() const { return m_unanswered.load(); }

private:
    void* m_connection = nullptr;
    unsigned m_filter = 0;
    std::atomic<int> m_unanswered {0};
    QString m_errorText;
};

}  // namespace testing_support
