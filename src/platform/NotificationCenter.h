#pragma once

#include "platform/Published.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QObject;

namespace platform {

// In-process notifications by name, without data: observers read what changed themselves.
class NotificationCenter
{
public:
    NotificationCenter();
    ~NotificationCenter();

    // Runs every observer of `name`: at once when posted on the main thread, else on the
    // main thread's next turn.
    void post(const QString& name);
    // The receiver is held weakly: once it is gone, the observer is not called.
    [[nodiscard]] Subscription observe(const QString& name, QObject* receiver, std::function<void()> observer);

    static NotificationCenter& defaultCenter();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace platform
