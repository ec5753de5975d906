#pragma once

#include "platform/Published.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// Observers that may be added, removed and told from any thread. A subscription may outlive
// the list; ending it then does nothing.
class ObserverList
{
public:
    [[nodiscard]] Subscription add(std::function<void()> observer)
    {
        std::lock_guard lock(m_state->mutex);
        const int id = m_state->nextId++;
        m_state->observers.emplace(id, std::move(observer));
        std::weak_ptr<State> weakState = m_state;
        return Subscription([weakState, id] {
            if (auto state = weakState.lock()) {
                std::lock_guard guard(state->mutex);
                state->observers.erase(id);
            }
        });
    }

    // Calls every observer on the calling thread, outside the list's lock.
    void notify() const
    {
        std::map<int, std::function<void()>> observers;
        {
            std::lock_guard lock(m_state->mutex);
            observers = m_state->observers;
        }
        for (const auto& [id, observer] : observers) {
            observer();
        }
    }

    int count() const
    {
        std::lock_guard lock(m_state->mutex);
        return int(m_state->observers.size());
    }

private:
    struct State {
        std::mutex mutex;
        std::map<int, std::function<void()>> observers;
        int nextId = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace platform
