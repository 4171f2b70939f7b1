#pragma once

// The sysop's check of a shared board directory: whether the run lock taken
// on one machine keeps out a run on another. Started on a first node it
// holds the lock for a while; started meanwhile on a second node, in the
// same directory, it says in one line whether the first one's lock kept it
// out. It writes no file of the board: only the lock file, created when
// missing as a run creates it, and a marker of its own while it holds the
// lock.

#include <chrono>
#include <functional>
#include <string>

namespace talvenor {

struct LockCheckEnvironment {
  // One line for the sysop.
  std::function<void(const std::string&)> say;
  // Waits that long; the tests drive the check through it.
  std::function<void(std::chrono::milliseconds)> pause;
};

// How long the first node holds the lock when the sysop names no time.
inline constexpr int kLockCheckHoldSeconds = 20;

// While the first node holds the lock it rewrites this file, in the board
// directory, every beat; a second node that got the lock and sees it
// change knows that the lock did not keep it out. One that stops changing
// was left by a check that was killed.
inline constexpr const char* kLockCheckMarker = "MORVELT.LCK-check";
inline constexpr std::chrono::milliseconds kLockCheckBeat{250};
// How long the second node watches the marker for a beat: several beats,
// for a share that shows a change late.
inline constexpr int kLockCheckWatchedBeats = 8;

// Checks the lock of the board whose configuration is `configPath` (read
// as a run reads it, so that a wrong directory or name shows at once), in
// the current directory, holding the lock for `holdSeconds` when it is the
// first node.
void checkRunLock(const std::string& configPath, int holdSeconds, LockCheckEnvironment& env);

}  // namespace talvenor
