/*
 * Delivers named notifications on the main thread: a post made there runs the callbacks before it
 * returns, and one from another thread is queued. Subscriptions and queued posts hold the shared
 * State weakly, so they may outlive the center and then do nothing. The observer map has no lock,
 * so adding and removing observers belongs on the main thread.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainThread.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace platform {

struct NotificationCenter::State {
    struct Observer {
        QString name;
        QPointer<QObject> receiver;
        bool needsReceiver;
        std::function<void()> callback;
    };
    int nextId = 0;
    std::map<int, Observer> observers;

    void deliver(const QString& name)
    {
        // Observers may add or remove observers while they run.
        std::vector<int> ids;
        // Ids grow and the map is sorted by them, so observers run in the order they were added;
        // one added during delivery waits for the next post.
        for (const auto& [id, observer] : observers) {
            if (observer.name == name) {
                ids.push_back(id);
            }
        }
        for (int id : ids) {
            const auto found = observers.find(id);
            if (found == observers.end()) {
                continue;
            }
            // Copied so that a callback that ends its own subscription does not destroy the
            // function it is running in.
            const Observer observer = found->second;
            if (observer.needsReceiver && !observer.receiver) {
                continue;
            }
            observer.callback();
        }
    }
};

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<State>())
{
}

NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::post(const QString& name)
{
    if (isMainThread()) {
        m_state->deliver(name);
        return;
    }
    std::weak_ptr<State> weakState = m_state;
    postToMain(nullptr, [weakState, name] {
        if (auto state = weakState.lock()) {
            state->deliver(name);
        }
    });
}

Subscription NotificationCenter::observe(const QString& name, QObject* receiver, std::function<void()> observer)
{
    const int id = m_state->nextId++;
    m_state->observers.emplace(id, State::Observer {name, receiver, receiver != nullptr, std::move(observer)});
    std::weak_ptr<State> weakState = m_state;
    return Subscription([weakState, id] {
        if (auto state = weakState.lock()) {
            state->observers.erase(id);
        }
    });
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

}  // namespace platform
