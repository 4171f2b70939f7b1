#pragma once

// Runs started when the caller log changes (the systemd units' path unit):
// a run changes nothing until the log ends with a finished call, and runs
// again while the log changes under it, so that no call waits for the log's
// next change. The watcher does not look at the log while a run is under
// way, so what changed meanwhile is this loop's to see.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

// How many bytes at the end of the log the finished-call test looks at: a
// status line and the blank lines after it fit many times over.
inline constexpr std::size_t kFinishedCallTail = 4096;

// True when the last line of `tail` that is not blank is a status line
// ("... Normally", "... Abnormally", spaces after it allowed), as the board
// writes it when the caller logs off. CR and LF end lines; NULs and bytes 26
// (an end mark) are left out.
bool endsWithFinishedCall(std::string_view tail);

// What a look at the log's name finds; two looks that differ mean the log
// changed (grew, was emptied, replaced or touched) between them.
struct LogLook {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const LogLook&) const = default;
};
LogLook lookAtLog(const std::string& path);

struct WatchedRunPlan {
  // At most this many runs in one start of the service.
  int passes = 10;
  // After a run, the log must stay as it was for this long before the loop
  // ends: a board that writes a call in pieces a moment apart gets its run
  // after the last piece, and no piece lands while the service ends.
  int quietMilliseconds = 500;
  int lookMilliseconds = 20;
  // A log that never stays quiet this long still gets its next run.
  int longestWaitMilliseconds = 10000;
};

struct WatchedRunSteps {
  // One run; it holds the lock only while it runs. It gives the look at the
  // log it took just before it opened the log, or nothing when it stopped
  // before that (no configuration, say: running again would not help).
  std::function<std::optional<LogLook>()> run;
  // A look at the log the last run read.
  std::function<LogLook()> look;
  std::function<void(int milliseconds)> wait;
};

// Runs once, then again whenever the log changed since the look the run
// took, up to plan.passes runs. Returns the runs made and whether the log
// still changed after the last one (the pass limit was reached).
struct WatchedRunOutcome {
  int runs = 0;
  bool changedAfterLast = false;
};
WatchedRunOutcome runWhileLogChanges(const WatchedRunPlan& plan, const WatchedRunSteps& steps);

}  // namespace talvenor
