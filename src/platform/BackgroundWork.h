#pragma once

#include <functional>

namespace platform {

// Runs `work` on a pool thread meant for calls that may block, then calls `thenOnMain` on
// the main thread.
void startBackgroundWork(std::function<void()> work, std::function<void()> thenOnMain);

// How many items of work off the main thread (background work, items of serial queues) have
// not finished yet, counting background work until its result reached the main thread. Lets
// a test tell "waiting for a thread" from "waiting for time".
int backgroundWorkInFlight();

namespace detail {

void countBackgroundWork(int delta);

}  // namespace detail

}  // namespace platform
