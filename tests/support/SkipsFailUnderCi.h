#pragma once

namespace testing_support {

// The desktop and end-to-end tests skip when a service they need (an X server, a PulseAudio
// server, a program such as xdotool) cannot be started. CI starts and installs every one of
// them, so there (CI=true) a test that skips has lost its service and fails instead.
// Call after InitGoogleTest.
void failSkippedTestsUnderCi();

}  // namespace testing_support
