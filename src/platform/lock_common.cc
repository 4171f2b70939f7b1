// What the run's lock is on every system: the wait for it, one try, and
// the look at whether another run holds it.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/file.h"
#include "platform/platform_internal.h"
#include "platform/process_lock.h"
#include "platform/run_failure.h"

namespace talvenor::platform {

// Taking the lock repeats or makes once the platform's tryTake, which may create or replace the
// lock file; the look at a holder only opens an existing one for reading and asks its handle.
ProcessLock ProcessLock::acquire(const std::string& path, double timeoutSeconds,
                                 const WarningSink& warn) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // Shared by all tries, so a wait warns at most once.
  bool warned = false;
  for (;;) {
    if (std::optional<ProcessLock> lock = tryTake(path, warn, warned)) return std::move(*lock);
    // Checked after a try: a timeout of 0 still gets one attempt.
    if (std::chrono::steady_clock::now() >= deadline) {
      throw RunFailure("cannot lock " + shownName(path) + ": held by another run for " +
                       secondsText(timeoutSeconds));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<ProcessLock> ProcessLock::tryAcquire(const std::string& path,
                                                   const WarningSink& warn) {
  bool warned = false;
  return tryTake(path, warn, warned);
}

bool ProcessLock::heldElsewhere(const std::string& path) {
  File file;
  try {
    file = File::open(path, File::Mode::kRead);
  } catch (const MissingFile&) {
    // Without a lock file no run holds it; other open failures reach the caller.
    return false;
  }
  return file.runLockHeldElsewhere();
}

}  // namespace talvenor::platform
