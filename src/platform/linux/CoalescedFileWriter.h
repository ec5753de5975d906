#pragma once

#include "platform/linux/FileReplacement.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// How long the writer lets a burst of changes (a slider dragged, a list edited key by key)
// run before it writes: once no change has come for `quiet`, and at the latest `longest`
// after the first change not yet written.
struct WriteTiming {
    std::chrono::milliseconds quiet {400};
    std::chrono::milliseconds longest {2000};
};

// Replaces one file with the newest contents handed to it, on a thread of its own: the
// thread that hands contents over never waits for the disk, and a burst of hand-overs
// becomes one write. Every write is a checked replaceFile(); what each one came to is told
// to `finished` on the writer's thread (no failure: the file holds the contents).
class CoalescedFileWriter
{
public:
    CoalescedFileWriter(QString path, FileWriteCalls calls, WriteTiming timing,
        std::function<void(const std::optional<QString>& failure)> finished);
    // Writes what it still holds at once, then ends its thread.
    ~CoalescedFileWriter();
    CoalescedFileWriter(const CoalescedFileWriter&) = delete;
    CoalescedFileWriter& operator=(const CoalescedFileWriter&) = delete;

    // The file is to hold `contents`; replaces any contents handed over and not written yet.
    void hand(QByteArray contents);
    // What it holds is written without waiting for the burst to end; returns at once.
    void writeSoon();
    // Returns once everything handed over so far has been written, or has failed to be.
    void waitUntilWritten();

private:
    void run();

    const QString m_path;
    const FileWriteCalls m_calls;
    const WriteTiming m_timing;
    const std::function<void(const std::optional<QString>&)> m_finished;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QByteArray> m_held;
    std::chrono::steady_clock::time_point m_firstHanded;
    std::chrono::steady_clock::time_point m_lastHanded;
    bool m_now = false;
    bool m_stopping = false;
    // Hand-overs counted, and how many of them a finished write covered.
    long long m_handed = 0;
    long long m_done = 0;
    std::thread m_thread;
};

}  // namespace platform
