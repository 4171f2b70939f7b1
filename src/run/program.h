#pragma once

// The talvenor program behind main(): the command line made one
// configuration path, the console and error stream set up, one run.

#include <functional>

#include "platform/clock.h"

namespace talvenor {

// Runs talvenor with the process's arguments, reading the time from
// `clock`; returns the exit status: 0, and for --check 1 when it found a
// problem. `beforePublishing`, when
// given, is called just before the bulletin is published (for the tests).
int runProgram(int argc, char** argv, platform::Clock& clock,
               std::function<void()> beforePublishing = {});

// How long a run with --on-change waits for the caller log to stay as it is
// before it ends (for the tests' program).
void setWatchQuiet(int milliseconds);

}  // namespace talvenor
