#pragma once

// The lock that keeps a board's runs apart, on one machine and across the
// machines that share the board's directory. One file per system
// implements it (lock_posix.cc, lock_windows.cc; lock_common.cc the wait).

#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/warning.h"

namespace talvenor::platform {

// A lock between processes that the operating system drops when the
// process ends, however it ends.
//
// On POSIX systems a lock taken by another account would hold off every
// run, and any account that may open a file may lock it (a read-only open
// takes a read lock, or flock). So the lock file is one only the board's
// account may open: created mode 0600 (0660 in a set-group-ID board
// directory of one of the run's groups, where the board's nodes share one
// group), owned by the board directory's owner when root creates it. One
// that other accounts could open is told to `warn` and closed to them; a
// lock that no run holds (a read lock: runs take write locks only, or any
// lock on a file other accounts may write) makes the run put a new lock
// file in its place, one step at a time with every other run, and take that.
class ProcessLock {
 public:
  // Waits up to `timeoutSeconds` for the lock on `path` (created when
  // missing). Throws RunFailure when it stays held.
  static ProcessLock acquire(const std::string& path, double timeoutSeconds,
                             const WarningSink& warn = {});
  // One try, no wait: nothing when another process holds it.
  static std::optional<ProcessLock> tryAcquire(const std::string& path,
                                               const WarningSink& warn = {});
  // Whether another process holds the lock on `path`, looked at without
  // creating the file or taking the lock (see File::runLockHeldElsewhere);
  // false when there is no such file.
  static bool heldElsewhere(const std::string& path);
  ProcessLock(ProcessLock&&) noexcept = default;
  ProcessLock& operator=(ProcessLock&&) noexcept = default;

 private:
  explicit ProcessLock(File file) : file_(std::move(file)) {}
  // One try; `warned` keeps a wait's warnings to one.
  static std::optional<ProcessLock> tryTake(const std::string& path, const WarningSink& warn,
                                            bool& warned);
  File file_;
};

}  // namespace talvenor::platform
