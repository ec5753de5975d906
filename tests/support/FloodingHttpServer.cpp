/*
 * Floods a client with spaces from a background thread, on plain sockets that need no event loop,
 * and measures the process's peak memory. The constructor binds the listener and starts the
 * thread, which serves one client at a time until that client hangs up or the destructor raises
 * m_stop. A test resets the peak, lets a download run and then reads it.
 */
#include "support/FloodingHttpServer.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testing_support {

FloodingHttpServer::FloodingHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so the kernel picks a free one and getsockname reads it back. If
    // a step fails, m_listener ends as -1 and no thread starts.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0) {
            ::close(m_listener);
        }
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FloodingHttpServer::~FloodingHttpServer()
{
    m_stop = true;
    if (m_thread.joinable()) {
        // The thread still uses m_listener, so it has to end before the listener is closed.
        m_thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

QUrl FloodingHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FloodingHttpServer::serve()
{
    const std::vector<char> chunk(64 * 1024, ' ');
    while (!m_stop) {
        pollfd waiting {m_listener, POLLIN, 0};
        // Wakes every 50 ms to look at m_stop; a blocking accept would hold up the destructor.
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // The request itself does not matter; the answer starts once it arrived.
        char request[4096];
        pollfd readable {client, POLLIN, 0};
        if (::poll(&readable, 1, 5000) > 0) {
            [[maybe_unused]] const auto ignored = ::recv(client, request, sizeof request, 0);
        }
        const char head[] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        bool open = ::send(client, head, std::strlen(head), MSG_NOSIGNAL) > 0;
        while (open && !m_stop) {
            pollfd writable {client, POLLOUT, 0};
            if (::poll(&writable, 1, 50) <= 0) {
                continue;
            }
            // MSG_DONTWAIT keeps a slow client from blocking the thread past m_stop, and
            // MSG_NOSIGNAL turns a hang-up into an error instead of a SIGPIPE. A send may take
            // only part of the chunk, so the count adds what was taken.
            const auto sent = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                m_sent += sent;
            } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                open = false;
            }
        }
        ::close(client);
    }
}

long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // From "VmHWM: 20480 kB" this drops the six-character label, trims the rest and takes
            // the first word, 20480.
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

}  // namespace testing_support
