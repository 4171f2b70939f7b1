#pragma once

// One run from command line to exit: configuration, work-file names, the
// caller-log scan, the daily count, the history update, the bulletin, the
// deletion of the work files. A RunFailure anywhere ends the run at once;
// the exit status is 0 either way.

#include <string>
#include <string_view>

#include "board/console.h"
#include "platform/clock.h"
#include "platform/warning.h"

namespace talvenor {

struct RunEnvironment {
  Console& console;
  platform::Clock& clock;
  // One line each, for the operator's error stream.
  WarningSink warn;
  WarningSink reportFailure;
};

// The shared state of a directory (count.dat and MORVELT.TMP) is updated
// under this lock, so runs finishing at the same moment behave as if one
// ran after the other.
inline constexpr double kSharedStateLockWaitSeconds = 10.0;

// Performs the run; always returns exit status 0.
int runTalvenor(std::string_view commandLine, RunEnvironment& environment);

}  // namespace talvenor
