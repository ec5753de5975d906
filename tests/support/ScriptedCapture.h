#pragma once

#include "pipeline/AudioCaptureService.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedAudioHardware.h"
#include "settings/AppSettings.h"
#include "support/LogCapture.h"

namespace testing_support {

// The capture service on scripted audio hardware, with in-memory settings, a fake clock
// and the log lines written from the start.
struct ScriptedCapture {
    LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::FakeClock clock;
    platform::ScriptedAudioHardware hardware;
    quillorna::AudioCaptureService capture {hardware, settings, clock};
};

}  // namespace testing_support
