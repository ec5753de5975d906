#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// A named pipe that notices being opened. A thread keeps trying to open its writing end
// without waiting, which works only while somebody holds it open for reading; it then
// closes that end at once, so that the reader sees the end of the file instead of blocking
// for ever. For tests that check a path is never opened.
class WatchedFifo
{
public:
    WatchedFifo()
        : m_path(m_folder.path() + QStringLiteral("/pipe"))
    {
        m_made = ::mkfifo(m_path.toLocal8Bit().constData(), 0600) == 0;
        m_watcher = std::thread([this] {
            const QByteArray path = m_path.toLocal8Bit();
            while (!m_stop) {
                const int descriptor = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (descriptor >= 0) {
                    m_opened = true;
                    ::close(descriptor);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~WatchedFifo()
    {
        m_stop = true;
        m_watcher.join();
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    bool isMade() const { return m_made; }
    QString path() const { return m_path; }
    bool wasOpened() const { return m_opened; }

private:
    QTemporaryDir m_folder;
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_opened {false};
    std::thread m_watcher;
};

}  // namespace testing_support
