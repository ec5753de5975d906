#pragma once

#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "support/Gate.h"

#include <deque>
#include <map>
#include <memory>

namespace testing_support {

// Holds chosen calls of a scripted Parakeet runtime, by their log entry ("process 2560"),
// each until its gate opens; a call asked for twice holds its next two occurrences.
class ParakeetCallHolds
{
public:
    explicit ParakeetCallHolds(platform::ScriptedParakeetRuntime& runtime)
    {
        runtime.beforeAnswer = [this](const QString& call) -> QCoro::Task<> {
            if (auto gate = m_gates.find(call); gate != m_gates.end() && !gate->second.empty()) {
                std::shared_ptr<Gate> held = gate->second.front();
                gate->second.pop_front();
                co_await held->wait();
            }
        };
    }

    Gate& hold(const QString& call)
    {
        auto gate = std::make_shared<Gate>();
        m_gates[call].push_back(gate);
        return *gate;
    }

private:
    std::map<QString, std::deque<std::shared_ptr<Gate>>> m_gates;
};

}  // namespace testing_support
