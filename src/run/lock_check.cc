#include "run/lock_check.h"

#include <algorithm>
#include <optional>
#include <string>

#include "board/work_files.h"
#include "platform/file.h"
#include "platform/path_trust.h"
#include "platform/paths.h"
#include "platform/process_lock.h"
#include "platform/run_failure.h"
#include "run/config_reader.h"

namespace talvenor {
namespace {

// The marker's content, or nothing when there is none. It is opened once,
// not looked at first: one that cannot be opened or read (missing, or being
// removed as its holder ends) is no holder's.
std::optional<std::string> readMarker() {
  try {
    platform::File file = platform::File::open(kLockCheckMarker, platform::File::Mode::kReadInput);
    return file.readToEnd(256);
  } catch (const RunFailure&) {
    return std::nullopt;
  }
}

// A first node beats while it holds the lock; a marker that stays as it was
// for several beats is a leftover.
bool anotherCheckHoldsTheLock(LockCheckEnvironment& env) {
  const std::optional<std::string> first = readMarker();
  if (!first) return false;
  for (int beat = 0; beat < kLockCheckWatchedBeats; ++beat) {
    env.pause(kLockCheckBeat);
    const std::optional<std::string> now = readMarker();
    if (!now) return false;
    if (*now != *first) return true;
  }
  return false;
}

// Each beat is written over the last, in as many bytes: some network file
// systems cannot cut a file.
void writeBeat(platform::File& marker, long beat) {
  std::string number = std::to_string(beat);
  number.insert(0, 10 - std::min<std::size_t>(number.size(), 10), '0');
  const std::string text = "talvenor --lock-test holds the run lock; beat " + number + "\r\n";
  marker.seek(0);
  marker.writeAll(text.data(), text.size());
}

// The marker goes with the check, however the check ends. It is closed
// first, and deleted as the run deletes its own files: a share refuses to
// delete a file that is still open.
struct MarkerRemoval {
  platform::File& marker;
  ~MarkerRemoval() {
    marker = platform::File();
    try {
      platform::removeFile(kLockCheckMarker);
    } catch (const RunFailure&) {
      // A marker left behind stops beating: the next check takes it for a
      // killed check's and replaces it.
    }
  }
};

void holdTheLock(const std::string& where, int holdSeconds, LockCheckEnvironment& env) {
  platform::File marker =
      platform::File::open(kLockCheckMarker, platform::File::Mode::kCreateFresh);
  const MarkerRemoval removal{marker};
  long beat = 0;
  writeBeat(marker, beat);
  env.say("holding the run lock on " + where + " for " + std::to_string(holdSeconds) +
          (holdSeconds == 1 ? " second" : " seconds") +
          ": run talvenor --lock-test in this directory on another machine now");
  const long beats = holdSeconds * 1000L / kLockCheckBeat.count();
  for (; beat < beats; ++beat) {
    env.pause(kLockCheckBeat);
    writeBeat(marker, beat + 1);
  }
  marker.close();
  env.say("released the run lock on " + platform::pathAsLookedUp(SharedFiles::kLock));
}

}  // namespace

void checkRunLock(const std::string& configPath, int holdSeconds, LockCheckEnvironment& env) {
  // As a run does: the lock and the marker it creates are the board
  // account's, never root's.
  platform::actForDirectoryOwner(".");
  (void)readConfig(configPath);
  std::string where = platform::pathAsLookedUp(SharedFiles::kLock);
  const std::string type = platform::fileSystemType(".");
  if (!type.empty()) where += " (" + type + ")";

  const std::optional<platform::ProcessLock> lock = platform::ProcessLock::tryAcquire(
      SharedFiles::kLock, [&env](const std::string& warning) { env.say("warning: " + warning); });
  if (!lock) {
    env.say(where + ": the lock is held by another run: this share keeps runs apart");
    return;
  }
  if (anotherCheckHoldsTheLock(env)) {
    env.say(where +
            ": got the lock while another run held it: this share does not keep runs apart; "
            "run every node on one machine");
    return;
  }
  holdTheLock(where, holdSeconds, env);
}

}  // namespace talvenor
