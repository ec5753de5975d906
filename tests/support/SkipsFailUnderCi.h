#pragma once

namespace testing_support {

// A test skips when something it needs cannot be had here: a service it starts (an X
// server, a PulseAudio server), a program such as flite or xdotool, a bus of its own. CI
// installs and starts every one of them, so there (CI=true) a test that skips has lost
// what it needs and fails instead, naming the test and its reason. The few cases that no
// machine of CI's kind can run are listed, with their reason, in SkipsFailUnderCi.cpp;
// only their skip, for that reason, stands. Every test program calls this after
// InitGoogleTest.
void failSkippedTestsUnderCi();

}  // namespace testing_support
