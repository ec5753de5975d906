/*
 * Hands file contents from callers to one writer thread through a single slot, where newer
 * contents replace unwritten ones. A mutex guards the slot, the flags and the counters, and one
 * condition variable wakes both the writer and those waiting for it.
 */
#include "platform/linux/CoalescedFileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {

// The thread starts here, so m_thread must stay the last member: run() uses all the others.
CoalescedFileWriter::CoalescedFileWriter(QString path, FileWriteCalls calls, WriteTiming timing,
    std::function<void(const std::optional<QString>& failure)> finished)
    : m_path(std::move(path))
    , m_calls(std::move(calls))
    , m_timing(timing)
    , m_finished(std::move(finished))
    , m_thread([this] { run(); })
{
}

CoalescedFileWriter::~CoalescedFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // Stopping only cuts the burst short; run() returns once nothing is held.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CoalescedFileWriter::hand(QByteArray contents)
{
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!m_held) {
            m_firstHanded = now;
        }
        m_lastHanded = now;
        m_held = std::move(contents);
        ++m_handed;
    }
    m_changed.notify_all();
}

void CoalescedFileWriter::writeSoon()
{
    {
        std::lock_guard lock(m_mutex);
        // Left false when nothing is held, or the next burst would be written at its first change.
        m_now = m_held.has_value();
    }
    m_changed.notify_all();
}

void CoalescedFileWriter::waitUntilWritten()
{
    std::unique_lock lock(m_mutex);
    const long long handed = m_handed;
    m_now = m_held.has_value();
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_done >= handed; });
}

void CoalescedFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_held || m_stopping; });
        if (!m_held) {
            return;
        }
        // The burst goes on while changes keep coming, up to its longest.
        while (!m_now && !m_stopping) {
            // With 400 ms quiet and 2000 ms longest, changes every 300 ms keep moving the first
            // limit, so the write starts 2000 ms after the first change.
            const auto deadline = std::min(m_lastHanded + m_timing.quiet, m_firstHanded + m_timing.longest);
            if (std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            m_changed.wait_until(lock, deadline);
        }
        const QByteArray contents = std::move(*m_held);
        m_held.reset();
        m_now = false;
        // Counted before unlocking: contents handed over during the write stay uncovered and get a
        // write of their own.
        const long long covered = m_handed;
        lock.unlock();
        // The folder may be gone since the last write (a person cleaning up); it comes back.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_finished(replaceFile(m_path, contents, m_calls));
        lock.lock();
        // Set after m_finished, so waitUntilWritten() returns only once the outcome was told;
        // calling it from that callback would wait forever.
        m_done = covered;
        m_changed.notify_all();
    }
}

}  // namespace platform
