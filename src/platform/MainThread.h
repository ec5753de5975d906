#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace platform {

// Runs `work` on the main thread on a later turn of its event loop, from any thread.
// The receiver is held weakly: when it is gone by then, nothing runs. Pass nullptr for
// work that needs no receiver.
void postToMain(QObject* receiver, std::function<void()> work);

// True on the thread that runs the application's event loop.
bool isMainThread();

}  // namespace platform
