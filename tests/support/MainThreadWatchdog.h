#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

// Ends the test program with a failure when it is not disarmed (destroyed) within `limit`:
// for tests whose fault is a main thread that never answers, which must fail after a
// bounded wait instead of hanging the run.
class MainThreadWatchdog
{
public:
    MainThreadWatchdog(std::chrono::milliseconds limit, std::string what)
        : m_what(std::move(what))
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_disarmed.wait_for(lock, limit, [this] { return m_done; })) {
                std::fprintf(stderr, "FAILED: the main thread did not answer within %lld ms: %s\n",
                    static_cast<long long>(limit.count()), m_what.c_str());
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        });
    }
    ~MainThreadWatchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_disarmed.notify_all();
        m_thread.join();
    }
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;
};

}  // namespace testing_support
