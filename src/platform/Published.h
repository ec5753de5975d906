#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace platform {

// Ends a subscription when cancelled or destroyed.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    Subscription(Subscription&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    {
    }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr)) {
            cancel();
        }
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A value with subscribers. A new subscriber receives the current value at once; every
// later assignment, also of an equal value, is delivered on the assigning thread before
// the value is stored. Subscribers that want real changes only drop duplicates themselves.
template <typename T> class Published
{
public:
    using Subscriber = std::function<void(const T&)>;

    explicit Published(T initial = T {})
        : m_value(std::move(initial))
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return m_value; }
    operator const T&() const { return m_value; }

    void assign(T newValue)
    {
        // Copy first: a subscriber may subscribe or cancel while being called.
        const auto subscribers = m_state->subscribers;
        for (const auto& [id, subscriber] : subscribers) {
            if (m_state->subscribers.count(id)) {
                subscriber(newValue);
            }
        }
        m_value = std::move(newValue);
    }

    // Sets the value without telling anyone; for loading the initial state.
    void setWithoutPublishing(T newValue) { m_value = std::move(newValue); }

    [[nodiscard]] Subscription subscribe(Subscriber subscriber)
    {
        const int id = m_state->nextId++;
        m_state->subscribers.emplace(id, subscriber);
        subscriber(m_value);
        std::weak_ptr<State> weakState = m_state;
        return Subscription([weakState, id] {
            if (auto state = weakState.lock()) {
                state->subscribers.erase(id);
            }
        });
    }

    int subscriberCount() const { return static_cast<int>(m_state->subscribers.size()); }

private:
    struct State {
        int nextId = 0;
        std::map<int, Subscriber> subscribers;
    };

    T m_value;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace platform
