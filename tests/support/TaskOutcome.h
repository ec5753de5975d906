#pragma once

#include "platform/LocalizedError.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace testing_support {

// What a coroutine ended with: its value, or what it threw.
template <typename T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    // The description of a thrown LocalizedError, or nothing.
    std::optional<QString> errorDescription() const
    {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const platform::LocalizedError& thrown) {
            return thrown.localizedDescription();
        } catch (...) {
        }
        return std::nullopt;
    }

    // Whether it threw an error of type E.
    template <typename E> bool threw() const
    {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const E&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

namespace detail {
template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, TaskOutcome<T>& outcome)
{
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
}
}  // namespace detail

// Runs the event loop until the coroutine has ended; what it threw is kept, not lost.
template <typename T> TaskOutcome<T> runToEnd(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome;
    QCoro::waitFor(detail::capture(std::move(task), outcome));
    return outcome;
}

// Runs the event loop until the coroutine has ended and gives its value; one that threw
// gives a default value, and its error fails the test. For calls that never throw, such as
// the key store's.
template <typename T> T awaited(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome = runToEnd(std::move(task));
    if (outcome.error) {
        ADD_FAILURE() << "the coroutine threw: " << outcome.errorDescription().value_or("?").toStdString();
    }
    return outcome.value ? std::move(*outcome.value) : T {};
}

}  // namespace testing_support
