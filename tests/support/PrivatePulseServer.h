#pragma once

#include "support/ServiceProcess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace testing_support {

// A PulseAudio server of the test's own: no default modules, a null output, and (unless
// asked not to) a virtual microphone fed from a FIFO, 16 kHz mono 16-bit, as the default
// input.
class PrivatePulseServer
{
public:
    static inline const QString microphone = QStringLiteral("virtual_mic");

    // With private folders of its own, which the test process takes over (HOME,
    // XDG_RUNTIME_DIR...) to capture in-process: make it before the test process first
    // talks to a sound server.
    explicit PrivatePulseServer(bool withMicrophone = true);
    // In the private folders of `environment`, shared with the other services and the
    // program under test; the test process's own environment stays as it is.
    explicit PrivatePulseServer(const QProcessEnvironment& environment, bool withMicrophone = true);
    ~PrivatePulseServer();

    bool start();
    QString errorText() const { return m_error; }
    // The environment of a client of this server and no other.
    QProcessEnvironment environment() const { return m_environment; }

    // Runs pactl against this server; false when it failed. Its output goes to `output`.
    bool pactl(const QStringList& arguments, QString* output = nullptr);
    // Whether a program records from the server at the moment.
    bool hasRecordingStream();
    // Adds a virtual microphone named `name` (its FIFO beside the socket) and makes it the
    // default input when asked.
    bool addMicrophone(const QString& name, bool makeDefault);
    bool removeMicrophones();

    // The server takes what is in the FIFO as fast as it comes; a test that cannot watch
    // the recognizer keep up lets the audio come as a speaker would say it.
    enum class FeedPace { asFastAsTaken, realTime };
    // Writes `pcm` into the microphone's FIFO on a thread of its own. The server reads the
    // FIFO only while something records, so the writer may wait; it never blocks the test.
    // In real time the audio comes in blocks of `block`, as a sound card delivers its
    // fragments; the server passes each block on to the recording program as it comes.
    void feed(const QString& name, QByteArray pcm, FeedPace pace = FeedPace::asFastAsTaken,
        std::chrono::milliseconds block = std::chrono::milliseconds(10));
    bool isFeedDone() const { return m_feedDone; }

private:
    void addServerAddress();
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
