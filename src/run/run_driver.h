#pragma once

// One run from command line to exit: configuration, work-file names, the
// caller-log scan, the daily count, the history update, the bulletin, the
// deletion of the work files. A RunFailure anywhere ends the run at once;
// the exit status is 0 either way.

#include <functional>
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
  // One line each, for standard output once the console is done.
  WarningSink note = {};
  // Called with the caller log's path just before the run opens it.
  std::function<void(const std::string& callerLogPath)> beforeReadingLog = {};
};

enum class RunMode {
  // After a call: the last call of the log, and before it any call since
  // the history's newest line.
  kAfterCall,
  // A first install: the newest calls of the log into an empty history,
  // counting none.
  kFill,
  // As kAfterCall, but a run that finds no call since the history's newest
  // line changes nothing at all.
  kNewCallsOnly,
  // As kNewCallsOnly, and a run changes nothing either until the log ends
  // with a finished call (its last line that is not blank a status line):
  // for runs started whenever the log changes, which a board writing the
  // log line by line changes many times during a call.
  kOnChange,
};

// A run holds the lock on MORVELT.LCK from before it creates its first work
// file until its work files are gone, so whole runs in one directory take
// turns: nodes sharing a station id never share work files, and the
// bulletin published last is that of the run that counted last. The wait
// covers a whole run of another node, scan of a long caller log included.
inline constexpr double kRunLockWaitSeconds = 30.0;

// Performs the run; always returns exit status 0.
int runTalvenor(std::string_view commandLine, RunEnvironment& environment,
                RunMode mode = RunMode::kAfterCall);

}  // namespace talvenor
