#pragma once

#include "support/ServiceProcess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

namespace testing_support {

// A PulseAudio server of the test's own: no default modules, a null output, and (unless
// asked not to) a virtual microphone fed from a FIFO, 16 kHz mono 16-bit, as the default
// input. The test process takes the server's HOME and XDG_RUNTIME_DIR, so this must be made
// before the program first talks to a sound server.
class PrivatePulseServer
{
public:
    static inline const QString microphone = QStringLiteral("virtual_mic");

    explicit PrivatePulseServer(bool withMicrophone = true);
    ~PrivatePulseServer();

    bool start();
    QString errorText() const { return m_error; }

    // Runs pactl against this server; false when it failed.
    bool pactl(const QStringList& arguments);
    // Adds a virtual microphone named `name` (its FIFO beside the socket) and makes it the
    // default input when asked.
    bool addMicrophone(const QString& name, bool makeDefault);
    bool removeMicrophones();

    // Writes `pcm` into the microphone's FIFO on a thread of its own. The server reads the
    // FIFO only while something records, so the writer may wait; it never blocks the test.
    void feed(const QString& name, QByteArray pcm);
    bool isFeedDone() const { return m_feedDone; }

private:
    void stopFeeding();

    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    bool m_withMicrophone;
    std::unique_ptr<ServiceProcess> m_server;
    QString m_error;
    std::thread m_writer;
    std::atomic<bool> m_stopWriting {false};
    std::atomic<bool> m_feedDone {false};
};

}  // namespace testing_support
