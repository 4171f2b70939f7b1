#pragma once

// The talvenor program behind main(): the command line made one
// configuration path, the console and error stream set up, one run.

#include "platform/clock.h"

namespace talvenor {

// Runs talvenor with the process's arguments, reading the time from
// `clock`; returns the exit status: 0, and for --check 1 when it found a
// problem.
int runProgram(int argc, char** argv, platform::Clock& clock);

}  // namespace talvenor
