#pragma once

#include "platform/ObserverList.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <pulse/pulseaudio.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::pulse {

// A recording device of the sound server (monitors of outputs are left out: they are not
// microphones).
struct PulseSource {
    QByteArray name;
    QString description;
    pa_sample_spec sampleSpec {};
    pa_channel_map channelMap {};

    friend bool operator==(const PulseSource& a, const PulseSource& b)
    {
        return a.name == b.name && a.description == b.description && pa_sample_spec_equal(&a.sampleSpec, &b.sampleSpec)
            && pa_channel_map_equal(&a.channelMap, &b.channelMap);
    }
};

// What the server had the last time it told us.
struct PulseSnapshot {
    bool isConnected = false;
    QList<PulseSource> sources;
    QByteArray defaultSourceName;

    const PulseSource* source(const QByteArray& name) const;
};

// The connection to the sound server: its own event thread, the current device list kept up
// to date from the server's change events, and a way back in after the server went away.
class PulseConnection
{
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    PulseSnapshot snapshot() const;
    // Connects when not connected. Blocks for at most a few seconds; on failure returns
    // false with the server's reason in `error`.
    bool ensureConnected(QString* error = nullptr);

    // Calls `observer` on the connection's event thread, with the event lock held, each time
    // the device list or the default input changed, and when the connection was lost.
    [[nodiscard]] Subscription observeDevices(std::function<void()> observer);

    // For streams: the context and the event thread's lock. Only valid while connected.
    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }

private:
    struct Refresh;
    static void onContextState(pa_context* context, void* self);
    static void onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* refresh);
    static void onSourceInfo(pa_context* context, const pa_source_info* info, int endOfList, void* refresh);

    bool connect(QString* error);
    void disconnectContext();
    void startRefresh();
    void finishRefresh(Refresh* refresh);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::mutex m_connectMutex;

    mutable std::mutex m_snapshotMutex;
    std::condition_variable m_snapshotChanged;
    PulseSnapshot m_snapshot;
    pa_context_state_t m_contextState = PA_CONTEXT_UNCONNECTED;
    std::uint64_t m_refreshesStarted = 0;
    // Rounds still waiting for answers; touched with the event lock held. A round whose
    // answers never come (the connection ended) goes with the connection.
    std::vector<std::unique_ptr<Refresh>> m_openRefreshes;
    std::uint64_t m_refreshesCommitted = 0;

    ObserverList m_deviceObservers;
};

// Holds the event thread's lock for its lifetime, unless the caller already runs on that
// thread (where the lock is held for every callback).
class MainloopLock
{
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop)
        : m_mainloop(mainloop && !pa_threaded_mainloop_in_thread(mainloop) ? mainloop : nullptr)
    {
        if (m_mainloop) {
            pa_threaded_mainloop_lock(m_mainloop);
        }
    }
    ~MainloopLock()
    {
        if (m_mainloop) {
            pa_threaded_mainloop_unlock(m_mainloop);
        }
    }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* m_mainloop;
};

}  // namespace platform::pulse
