/*
 * Writes a server script, runs pulseaudio with it as a child process, and feeds PCM into the FIFOs
 * of its virtual microphones from a writer thread. The runtime folder in m_environment ties the
 * parts together: the socket, the FIFOs and the address that pactl uses are all derived from it.
 * start() comes before any pactl call or feed. One writer runs at a time, steered by m_stopWriting
 * and reporting its end through m_feedDone.
 */
#include "support/PrivatePulseServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testing_support {

PrivatePulseServer::PrivatePulseServer(bool withMicrophone)
    : m_environment(ServiceProcess::privateEnvironment(m_root.path()))
    , m_withMicrophone(withMicrophone)
{
    // Comes before the loop, which copies PULSE_SERVER out of m_environment.
    addServerAddress();
    // The code under test in this process finds this server, and only this one.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PULSE_SERVER"}) {
        qputenv(name, m_environment.value(QString::fromLatin1(name)).toLocal8Bit());
    }
}

PrivatePulseServer::PrivatePulseServer(const QProcessEnvironment& environment, bool withMicrophone)
    : m_environment(environment)
    , m_withMicrophone(withMicrophone)
{
    addServerAddress();
}

void PrivatePulseServer::addServerAddress()
{
    const QString runtime = m_environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // The server's socket is created in this folder, at the path that start() builds again in the
    // same way.
    QDir(runtime).mkpath(QStringLiteral("pulse"));
    m_environment.insert(
        QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime + QStringLiteral("/pulse/native"));
    // A FIFO whose reader went away must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
}

PrivatePulseServer::~PrivatePulseServer()
{
    // The writer has to be joined first: destroying a std::thread that is still joinable ends the
    // program.
    stopFeeding();
    if (m_server) {
        m_server->stop();
    }
}

bool PrivatePulseServer::start()
{
    if (!programExists(QStringLiteral("pulseaudio")) || !programExists(QStringLiteral("pactl"))) {
        m_error = QStringLiteral("pulseaudio and pactl are needed");
        return false;
    }
    const QString runtime = m_environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString socket = runtime + QStringLiteral("/pulse/native");
    QString script = QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=quiet\n")
                         .arg(socket);
    if (m_withMicrophone) {
        // Here %1 is the microphone's name and %2 the runtime folder, so the FIFO is
        // <runtime>/virtual_mic.fifo, the path that feed() derives from the name.
        script += QStringLiteral("load-module module-pipe-source source_name=%1 file=%2/%1.fifo format=s16le "
                                 "rate=16000 channels=1\nset-default-source %1\n")
                      .arg(microphone, runtime);
    }
    const QString scriptPath = m_root.filePath(QStringLiteral("server.pa"));
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the server script");
        return false;
    }
    // Flushes the script to disk before the server reads it.
    file.close();

    m_server = std::make_unique<ServiceProcess>(QStringLiteral("pulseaudio"),
        QStringList {QStringLiteral("-n"), QStringLiteral("-F"), scriptPath, QStringLiteral("--daemonize=no"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--log-target=stderr")},
        m_environment);
    // A loaded machine may take a while to bring the server up.
    if (!m_server->start([socket] { return QFile::exists(socket); }, std::chrono::seconds(30))) {
        m_error = m_server->errorText();
        return false;
    }
    // The socket file only shows that the server has got as far as creating it; a pactl call that
    // succeeds shows that it answers.
    return pactl({QStringLiteral("info")});
}

bool PrivatePulseServer::pactl(const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("pactl"), arguments);
    // A pactl that cannot be started, takes over 30 seconds, crashes or returns non-zero counts as
    // failed. Its error text is in readAll() because the channels are merged.
    const bool ok
        = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) {
        m_error = QStringLiteral("pactl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAll());
    } else if (output) {
        *output = QString::fromLocal8Bit(process.readAll());
    }
    return ok;
}

bool PrivatePulseServer::hasRecordingStream()
{
    QString streams;
    // pactl prints one line for each recording stream, so blank output means none. A failed call
    // also gives false, and leaves its reason in m_error.
    return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &streams)
        && !streams.trimmed().isEmpty();
}

bool PrivatePulseServer::addMicrophone(const QString& name, bool makeDefault)
{
    const QString runtime = m_environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // The format has to match the one in start(), since feed() reckons 32 bytes a millisecond for
    // every microphone.
    if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
            QStringLiteral("source_name=") + name, QStringLiteral("file=%1/%2.fifo").arg(runtime, name),
            QStringLiteral("format=s16le"), QStringLiteral("rate=16000"), QStringLiteral("channels=1")})) {
        return false;
    }
    return !makeDefault || pactl({QStringLiteral("set-default-source"), name});
}

bool PrivatePulseServer::removeMicrophones()
{
    // Given a module's name instead of an index, pactl unloads all its instances, so the
    // microphone from start() goes too.
    return pactl({QStringLiteral("unload-module"), QStringLiteral("module-pipe-source")});
}

void PrivatePulseServer::feed(const QString& name, QByteArray pcm, FeedPace pace, std::chrono::milliseconds block)
{
    // Joins an earlier writer before the flags are reset, as that thread still sets m_feedDone
    // when it ends; assigning to a joinable std::thread would also end the program.
    stopFeeding();
    m_stopWriting = false;
    m_feedDone = false;
    const QByteArray path
        = (m_environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + name + QStringLiteral(".fifo"))
              .toLocal8Bit();
    m_writer = std::thread([this, path, pace, block, pcm = std::move(pcm)] {
        // The server holds the FIFO open, so this open does not wait for a reader.
        const int fifo = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
        const auto start = std::chrono::steady_clock::now();
        qsizetype written = 0;
        while (fifo >= 0 && written < pcm.size() && !m_stopWriting) {
            qsizetype due = pcm.size();
            if (pace == FeedPace::realTime) {
                // 16 kHz of 2-byte samples: 32 bytes a millisecond, in whole samples.
                const auto elapsed
                    = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                // Rounds the elapsed time down to whole blocks: after 37 ms with blocks of 10 ms,
                // 30 ms are due, which is 960 bytes. `block` must be at least 1 ms, as it is the
                // divisor.
                due = std::min(pcm.size(), qsizetype(elapsed.count() / block.count() * block.count()) * 32);
                if (due <= written) {
                    std::this_thread::sleep_for(block);
                    continue;
                }
            }
            pollfd ready {fifo, POLLOUT, 0};
            // The short timeout lets the loop look at m_stopWriting again while the FIFO is full,
            // so stopFeeding() does not wait for a reader.
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const ssize_t count = ::write(fifo, pcm.constData() + written, size_t(due - written));
            if (count > 0) {
                // A write may take only part of what was offered; the next round goes on from
                // here.
                written += count;
            } else if (errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
        if (fifo >= 0) {
            ::close(fifo);
        }
        // Set however the writer ends: all written, stopped, a write error, or a FIFO that could
        // not be opened. Bytes may still be in the FIFO then.
        m_feedDone = true;
    });
}

void PrivatePulseServer::stopFeeding()
{
    m_stopWriting = true;
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

}  // namespace testing_support
