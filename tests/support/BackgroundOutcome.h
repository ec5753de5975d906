#pragma once

#include "platform/LocalizedError.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace testing_support {

// How a start, a load or a stop that runs in the background of a test ended: whether it
// did, the description of what it threw, and the text a stop gave.
struct BackgroundOutcome {
    bool finished = false;
    std::optional<QString> failure;
    std::optional<QString> text;
};

// Lets the (already started) task run on; `outcome` fills in when it ends.
inline QCoro::Task<> watchTask(QCoro::Task<> task, std::shared_ptr<BackgroundOutcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const platform::LocalizedError& error) {
        outcome->failure = error.localizedDescription();
    } catch (const std::exception& error) {
        outcome->failure = QString::fromUtf8(error.what());
    }
    outcome->finished = true;
}

// The same for a stop: `outcome` takes the text it gave.
inline QCoro::Task<> watchTask(QCoro::Task<std::optional<QString>> task, std::shared_ptr<BackgroundOutcome> outcome)
{
    outcome->text = co_await std::move(task);
    outcome->finished = true;
}

}  // namespace testing_support
