#include "run/watched_run.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "textio/text_ops.h"

namespace talvenor {

bool endsWithFinishedCall(std::string_view tail) {
  std::size_t end = tail.size();
  while (end > 0) {
    std::size_t start = end;
    while (start > 0 && tail[start - 1] != '\r' && tail[start - 1] != '\n') --start;
    std::string line;
    for (const char byte : tail.substr(start, end - start)) {
      if (byte != '\0' && byte != '\x1a') line += byte;
    }
    // The status line's test is the scan's: the line, spaces after it
    // dropped, ends with one of the two words.
    const std::string_view untrailed = text::in_place::trimTrailing(line);
    if (!untrailed.empty()) {
      return untrailed.ends_with("Normally") || untrailed.ends_with("Abnormally");
    }
    end = start > 0 ? start - 1 : 0;
  }
  return false;
}

LogLook lookAtLog(const std::string& path) {
  // Only a look at the name: the run itself opens the log by its rules.
  std::error_code error;
  const std::filesystem::path name = platform::nativePath(path);
  LogLook look;
  const auto size = std::filesystem::file_size(name, error);
  if (error) return look;
  const auto modified = std::filesystem::last_write_time(name, error);
  if (error) return look;
  look.exists = true;
  look.size = size;
  look.modified = modified.time_since_epoch().count();
  return look;
}

WatchedRunOutcome runWhileLogChanges(const WatchedRunPlan& plan, const WatchedRunSteps& steps) {
  WatchedRunOutcome outcome;
  for (;;) {
    // Looked at before the run read the log: a change during the run is
    // then a change from this look.
    const std::optional<LogLook> before = steps.run();
    ++outcome.runs;
    if (!before) return outcome;
    LogLook seen = *before;
    bool changed = false;
    int quiet = 0;
    int waited = 0;
    while (quiet < plan.quietMilliseconds && waited < plan.longestWaitMilliseconds) {
      steps.wait(plan.lookMilliseconds);
      waited += plan.lookMilliseconds;
      const LogLook now = steps.look();
      if (now == seen) {
        quiet += plan.lookMilliseconds;
      } else {
        changed = true;
        seen = now;
        quiet = 0;
      }
    }
    if (!changed) return outcome;
    if (outcome.runs >= plan.passes) {
      outcome.changedAfterLast = true;
      return outcome;
    }
  }
}

}  // namespace talvenor
