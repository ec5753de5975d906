#pragma once

#include <QUrl>

#include <atomic>
#include <thread>

namespace testing_support {

// An HTTP server on 127.0.0.1 with a thread of its own that answers every request with 200
// and a body without end, sent as fast as the client takes it. Unlike LocalHttpServer it
// goes on sending while the main thread is busy, as a server elsewhere would.
class FloodingHttpServer
{
public:
    FloodingHttpServer();
    ~FloodingHttpServer();
    FloodingHttpServer(const FloodingHttpServer&) = delete;
    FloodingHttpServer& operator=(const FloodingHttpServer&) = delete;

    bool isListening() const { return m_listener >= 0; }
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    qint64 sentBytes() const { return m_sent; }

private:
    void serve();

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop {false};
    std::atomic<qint64> m_sent {0};
    std::thread m_thread;
};

// The most memory the process has held since the last reset, in KiB, and the reset.
long peakResidentKiB();
void resetPeakResident();

}  // namespace testing_support
