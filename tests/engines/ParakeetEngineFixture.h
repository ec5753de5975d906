#pragma once

#include "OnDeviceEngineFixture.h"

#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "support/Gate.h"
#include "support/ParakeetCallHolds.h"

namespace testing_support {

// One Parakeet engine on a scripted runtime whose calls a test can hold; only what the
// engine logs from its making on counts.
template <typename Engine> class ParakeetEngineFixture : public OnDeviceEngineFixture<Engine>
{
protected:
    void SetUp() override
    {
        OnDeviceEngineFixture<Engine>::SetUp();
        this->engine = std::make_unique<Engine>(this->capture, this->settings, runtime, this->clock);
        this->log.clear();
    }

    Gate& hold(const QString& call) { return holds.hold(call); }

    platform::ScriptedParakeetRuntime runtime {this->root.path()};
    ParakeetCallHolds holds {runtime};
};

}  // namespace testing_support
