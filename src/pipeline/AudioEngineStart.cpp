// Starting an audio engine with a time limit per attempt and retries.

#include "pipeline/AudioCaptureService.h"
#include "platform/AudioEngine.h"
#include "platform/BackgroundWork.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <cassert>
#include <coroutine>

namespace quillorna {
namespace {

using namespace std::chrono_literals;

constexpr auto attemptTimeout = 4000ms;
constexpr auto backOffStep = 300ms;

// One attempt: the blocking start on a background thread raced against a timer. The attempt
// ends only when both are done, so a slow start never overlaps the next attempt.
struct StartRace {
    bool startFinished = false;
    bool timerFinished = false;
    bool timerFiredFirst = false;
    std::exception_ptr startError;
    platform::ScheduledWork timer;
    std::coroutine_handle<> waiter;

    void finishIfBothDone()
    {
        if (startFinished && timerFinished && waiter) {
            std::exchange(waiter, {}).resume();
        }
    }
};

struct StartRaceAwaiter {
    std::shared_ptr<platform::AudioEngine> engine;
    platform::Clock& clock;
    std::shared_ptr<StartRace> race = std::make_shared<StartRace>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        race->waiter = awaiting;
        race->timer = clock.schedule(attemptTimeout, nullptr, [race = race] {
            race->timerFinished = true;
            race->timerFiredFirst = !race->startFinished;
            race->finishIfBothDone();
        });
        platform::startBackgroundWork(
            [engine = engine, race = race] {
                try {
                    engine->prepare();
                    engine->start();
                } catch (...) {
                    race->startError = std::current_exception();
                }
            },
            [race = race] {
                race->startFinished = true;
                if (!race->timerFinished) {
                    race->timer.cancel();
                    race->timerFinished = true;
                }
                race->finishIfBothDone();
            });
    }
    std::shared_ptr<StartRace> await_resume() const noexcept { return race; }
};

}  // namespace

QCoro::Task<> AudioCaptureService::startAudioEngineWithRetries(
    std::shared_ptr<platform::AudioEngine> engine, int maxAttempts, platform::Cancellation cancellation) const
{
    assert(maxAttempts >= 1);
    maxAttempts = std::max(1, maxAttempts);
    if (engine->isRunning()) {
        co_return;
    }
    platform::Clock& clock = m_clock;
    for (int attempt = 1;; ++attempt) {
        if (cancellation.isCancelled()) {
            throw platform::CancelledError();
        }
        // A named awaiter: g++ 12 destroys a braced temporary awaited in place twice.
        StartRaceAwaiter startRace {engine, clock};
        const auto race = co_await startRace;
        const bool isLastAttempt = attempt == maxAttempts;
        // A last start that came back successfully after its time ran out still counts:
        // there is no later attempt to find the engine running, and throwing would leave a
        // running microphone behind the caller's back.
        const bool succeeded = !race->startError && (!race->timerFiredFirst || isLastAttempt);
        if (succeeded) {
            if (attempt >= 2) {
                platform::logLine(QStringLiteral("[Quillorna] Audio engine started on attempt %1").arg(attempt));
            }
            co_return;
        }
        const std::exception_ptr error
            = race->timerFiredFirst ? std::make_exception_ptr(AudioStartTimeoutError()) : race->startError;
        platform::logLine(QStringLiteral("[Quillorna] Audio engine start attempt %1/%2 failed: %3")
                              .arg(attempt)
                              .arg(maxAttempts)
                              .arg(platform::describeException(error)));
        if (isLastAttempt) {
            std::rethrow_exception(error);
        }
        co_await platform::sleepUnlessCancelled(clock, backOffStep * attempt, cancellation);
        if (engine->isRunning()) {
            platform::logLine(
                QStringLiteral("[Quillorna] Audio engine already running on attempt %1").arg(attempt + 1));
            co_return;
        }
    }
}

}  // namespace quillorna
