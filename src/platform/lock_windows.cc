// The run's lock on Windows: a lock of one byte far beyond any data, which
// the system drops with the handle and an SMB server sees.

#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/platform_internal.h"
#include "platform/process_lock.h"
#include "platform/run_failure.h"
#include "platform/windows_internal.h"

namespace talvenor::platform {

// LockFileEx already reaches an SMB server.
bool File::tryLockForRun() { return tryLockExclusive(); }

// Any handle that may read a file may lock it here too; who may open the
// lock file is the board directory's access list, which a run leaves as the
// sysop set it.
std::optional<ProcessLock> ProcessLock::tryTake(const std::string& path, const WarningSink&,
                                                bool&) {
  File file = File::open(path, File::Mode::kReadWriteCreate);
  if (!file.tryLockForRun()) return std::nullopt;
  return ProcessLock(std::move(file));
}

// Windows cannot test a lock without taking one: a shared lock of the
// run's byte, dropped at once, fails only while a run holds its own.
bool File::runLockHeldElsewhere() {
  const HANDLE h = asHandle(handle_);
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  if (::LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    ::UnlockFileEx(h, 0, 1, 0, &at);
    return false;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return true;
  failWithError("lock", shownName(path_), error);
}

}  // namespace talvenor::platform
