/*
 * Keeps a copy of the server's inputs and default input that other threads can read without the
 * event lock. connect() opens a context, waits until it is ready, subscribes to changes and waits
 * for a first refresh; after that each server event starts another refresh, whose answers are
 * gathered and committed together. Where both locks are needed, the event lock is taken before the
 * snapshot mutex. Losing the connection empties the snapshot, and the next ensureConnected()
 * starts over.
 */
#include "platform/linux/pulse/PulseConnection.h"

#include <chrono>

namespace platform::pulse {
namespace {

using namespace std::chrono_literals;

// Long enough for a busy server, short enough that a start never hangs on a dead one.
constexpr auto serverAnswerTimeout = 5s;

bool isFinalContextState(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

}  // namespace

// The result points into this snapshot's list, so it must not outlive the snapshot; null when no
// input has that name.
const PulseSource* PulseSnapshot::source(const QByteArray& name) const
{
    for (const PulseSource& candidate : sources) {
        if (candidate.name == name) {
            return &candidate;
        }
    }
    return nullptr;
}

// One round of asking the server for its default input and its inputs.
struct PulseConnection::Refresh {
    PulseConnection* connection;
    std::uint64_t number;
    QList<PulseSource> sources;
    QByteArray defaultSourceName;
    int answersMissing = 2;
};

PulseConnection::PulseConnection()
{
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop) {
        pa_threaded_mainloop_set_name(m_mainloop, "quillorna-audio");
        if (pa_threaded_mainloop_start(m_mainloop) < 0) {
            pa_threaded_mainloop_free(m_mainloop);
            m_mainloop = nullptr;
        }
    }
    // A failure here is not reported: the object stays usable and a later ensureConnected() tries
    // again.
    ensureConnected();
}

PulseConnection::~PulseConnection()
{
    if (!m_mainloop) {
        return;
    }
    {
        // The lock must be released before the stop below, which waits for the event thread to
        // end.
        MainloopLock lock(m_mainloop);
        disconnectContext();
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

PulseSnapshot PulseConnection::snapshot() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

bool PulseConnection::ensureConnected(QString* error)
{
    // Held through the whole attempt, so a second caller waits and then finds the connection made.
    // While disconnected, this must not run on the event thread: the answers it waits for arrive
    // there.
    std::lock_guard connecting(m_connectMutex);
    {
        std::lock_guard lock(m_snapshotMutex);
        if (m_snapshot.isConnected) {
            return true;
        }
    }
    return connect(error);
}

// Has two waits of up to serverAnswerTimeout each, one for the context and one for the first
// refresh, so a call can take about 10 seconds.
bool PulseConnection::connect(QString* error)
{
    if (!m_mainloop) {
        if (error) {
            *error = QStringLiteral("the audio event thread could not be started");
        }
        return false;
    }
    {
        MainloopLock lock(m_mainloop);
        disconnectContext();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Quillorna");
        if (!m_context) {
            if (error) {
                *error = QStringLiteral("the audio server connection could not be made");
            }
            return false;
        }
        {
            std::lock_guard snapshotLock(m_snapshotMutex);
            m_contextState = PA_CONTEXT_UNCONNECTED;
        }
        pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
        // Never start a server of our own: the desktop runs one or there is no audio.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            if (error) {
                *error = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
            }
            disconnectContext();
            return false;
        }
    }

    // Waits without the event lock, since the event thread needs it to run onContextState().
    std::unique_lock snapshotLock(m_snapshotMutex);
    const bool answered = m_snapshotChanged.wait_for(
        snapshotLock, serverAnswerTimeout, [this] { return isFinalContextState(m_contextState); });
    if (!answered || m_contextState != PA_CONTEXT_READY) {
        // Released first to keep the lock order, and because disconnectContext() takes this mutex
        // itself. The error text has to be read before that call drops the context.
        snapshotLock.unlock();
        MainloopLock lock(m_mainloop);
        if (error) {
            *error = answered ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                              : QStringLiteral("the audio server did not answer");
        }
        disconnectContext();
        return false;
    }
    snapshotLock.unlock();

    std::uint64_t firstRefresh = 0;
    {
        MainloopLock lock(m_mainloop);
        // Subscribing comes before the first refresh, so a change made between the two is not
        // missed.
        pa_context_set_subscribe_callback(m_context, &PulseConnection::onServerEvent, this);
        if (pa_operation* operation = pa_context_subscribe(m_context,
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr)) {
            // Gives up our handle on the request; the request itself goes on.
            pa_operation_unref(operation);
        }
        startRefresh();
        std::lock_guard guard(m_snapshotMutex);
        // The event lock is still held, so this is the number of the round just started. Counting
        // goes on across reconnections: after 7 earlier rounds this one is 8, and the old 7 does
        // not satisfy the wait.
        firstRefresh = m_refreshesStarted;
    }
    // Callers expect the device list to be there once connected.
    snapshotLock.lock();
    m_snapshotChanged.wait_for(
        snapshotLock, serverAnswerTimeout, [this, firstRefresh] { return m_refreshesCommitted >= firstRefresh; });
    return m_snapshot.isConnected;
}

// Needs the event lock. The callbacks are removed first so that our own disconnect is not taken
// for a lost connection, and the open rounds are freed after the disconnect because pending
// requests hold raw pointers to them.
void PulseConnection::disconnectContext()
{
    if (!m_context) {
        return;
    }
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_openRefreshes.clear();
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = PulseSnapshot {};
    m_contextState = PA_CONTEXT_UNCONNECTED;
}

void PulseConnection::onContextState(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    bool lost = false;
    {
        std::lock_guard lock(connection->m_snapshotMutex);
        // A failure while still connecting is not a loss: nobody has seen a device list yet, and
        // waking connect() is enough.
        lost = connection->m_snapshot.isConnected && (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED);
        connection->m_contextState = state;
        if (lost) {
            connection->m_snapshot = PulseSnapshot {};
        }
    }
    connection->m_snapshotChanged.notify_all();
    if (lost) {
        connection->m_deviceObservers.notify();
    }
}

void PulseConnection::onServerEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self)
{
    // Any change of an input or of the server's defaults: read the whole picture again, it
    // is small and keeps the snapshot simple to reason about.
    static_cast<PulseConnection*>(self)->startRefresh();
}

// Needs the event lock, which also keeps answers from arriving before the round is stored in
// m_openRefreshes. Moving the unique_ptr leaves the Refresh at the address the callbacks were
// given.
void PulseConnection::startRefresh()
{
    auto refresh = std::make_unique<Refresh>(Refresh {this, 0, {}, {}, 0});
    {
        std::lock_guard lock(m_snapshotMutex);
        refresh->number = ++m_refreshesStarted;
    }
    for (pa_operation* operation :
        {pa_context_get_server_info(m_context, &PulseConnection::onServerInfo, refresh.get()),
            pa_context_get_source_info_list(m_context, &PulseConnection::onSourceInfo, refresh.get())}) {
        // A request that could not be made returns null and is not counted, so the round does not
        // wait for it.
        if (operation) {
            ++refresh->answersMissing;
            pa_operation_unref(operation);
        }
    }
    if (refresh->answersMissing > 0) {
        m_openRefreshes.push_back(std::move(refresh));
    }
}

void PulseConnection::onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* refresh = static_cast<Refresh*>(data);
    if (info && info->default_source_name) {
        refresh->defaultSourceName = info->default_source_name;
    }
    refresh->connection->finishRefresh(refresh);
}

void PulseConnection::onSourceInfo(pa_context*, const pa_source_info* info, int endOfList, void* data)
{
    auto* refresh = static_cast<Refresh*>(data);
    // Called once for each source and then once more with a nonzero endOfList, so three sources
    // make four calls but count as one answer. A negative value, meaning an error, ends the list
    // too.
    if (endOfList != 0) {
        refresh->connection->finishRefresh(refresh);
        return;
    }
    if (info && info->monitor_of_sink == PA_INVALID_INDEX) {
        refresh->sources.append(PulseSource {
            QByteArray(info->name), QString::fromUtf8(info->description), info->sample_spec, info->channel_map});
    }
}

void PulseConnection::finishRefresh(Refresh* refresh)
{
    // With two requests out, the first answer lowers the count to 1 and returns; the second brings
    // it to 0 and commits.
    if (--refresh->answersMissing > 0) {
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(m_snapshotMutex);
        // Answers come in the order asked, so a later round always has the newer picture.
        if (refresh->number > m_refreshesCommitted) {
            m_refreshesCommitted = refresh->number;
            PulseSnapshot next {true, refresh->sources, refresh->defaultSourceName};
            changed = !m_snapshot.isConnected || next.sources != m_snapshot.sources
                || next.defaultSourceName != m_snapshot.defaultSourceName;
            m_snapshot = std::move(next);
        }
    }
    m_snapshotChanged.notify_all();
    // Frees the round, so `refresh` must not be used below.
    std::erase_if(m_openRefreshes, [refresh](const auto& open) { return open.get() == refresh; });
    // Observers run after the mutex is released, so they can call snapshot().
    if (changed) {
        m_deviceObservers.notify();
    }
}

Subscription PulseConnection::observeDevices(std::function<void()> observer)
{
    return m_deviceObservers.add(std::move(observer));
}

}  // namespace platform::pulse
