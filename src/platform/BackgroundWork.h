#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace platform {

// A thread pool apart from Qt's global one, with at most `maximumThreads` threads; a thread
// idle for 30 s ends. It is never deleted: made once, it serves until the program exits.
QThreadPool* makeSeparatePool(int maximumThreads);

// Runs `work` on a pool thread meant for calls that may block, then calls `thenOnMain` on
// the main thread.
void startBackgroundWork(std::function<void()> work, std::function<void()> thenOnMain);

// Runs `work` on a pool thread meant for calls that may block, then hands its result to
// `thenOnMain` on the main thread, unless `context` is gone by then. `work` owns what it
// uses (copies, or shared data): `context` and what it refers to may go before it runs.
template <typename Result>
void startBackgroundWork(QObject* context, std::function<Result()> work, std::function<void(Result)> thenOnMain)
{
    auto result = std::make_shared<std::optional<Result>>();
    startBackgroundWork([result, work = std::move(work)] { result->emplace(work()); },
        [alive = QPointer<QObject>(context), result, thenOnMain = std::move(thenOnMain)] {
            if (alive) {
                thenOnMain(std::move(**result));
            }
        });
}

// Runs `work` on a pool thread meant for calls that may block; the awaiting coroutine goes on
// on the main thread once it is done.
QCoro::Task<> runInBackground(std::function<void()> work);

// How many items of work off the main thread (background work, items of serial queues) have
// not finished yet, counting background work until its result reached the main thread. Lets
// a test tell "waiting for a thread" from "waiting for time".
int backgroundWorkInFlight();

// While one is kept, background work waits before it starts; once the last one ends, all of
// it starts, nothing lost. Lets a test end what a caller of the work owns (a window, a
// service) while that work is still to run.
class BackgroundWorkHold
{
public:
    BackgroundWorkHold();
    ~BackgroundWorkHold();
    BackgroundWorkHold(const BackgroundWorkHold&) = delete;
    BackgroundWorkHold& operator=(const BackgroundWorkHold&) = delete;
};

namespace detail {

void countBackgroundWork(int delta);

}  // namespace detail

}  // namespace platform
