#pragma once

// What the files of the platform layer share among themselves, on every
// system, beyond the layer's own headers: the rest of the program never
// calls these.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace talvenor::platform {

// A failed operation becomes its one line here: "cannot OPERATION SHOWN:
// REASON", where `shown` is the file as the line names it (shownName,
// pathAsLookedUp).
[[noreturn]] void failOperation(const char* operation, const std::string& shown,
                                const std::string& reason);

// The same with an errno as the reason.
[[noreturn]] void failWithErrno(const char* operation, const std::string& shown, int error);

// Nothing stands at `path` to open: a MissingFile, which callers tell
// apart from a file that is there but cannot be opened.
[[noreturn]] void failMissing(const std::string& path, const std::string& reason);

// What stands at `path` is `kind` ("a directory", "a FIFO", ...), where only
// a regular file will do.
[[noreturn]] void failNotRegular(const char* operation, const std::string& path, const char* kind);

// A link where the file itself was asked for.
[[noreturn]] void failLinkNotFollowed(const std::string& path);

// Releases an open File's handle without a word: for a File that is
// dropped or overwritten, where a failure has nowhere to go (File::close
// reports one).
void closeHandleQuietly(std::intptr_t handle);

// A name no system can open: empty, or cut short by a NUL byte.
void checkOpenableName(const std::string& path);

// A step a share or another program may refuse for a moment (a rename
// over a file a reader has open, the delete of a file a share is still
// closing): `attempt` is made again, `pause` apart, for up to two seconds
// while `refusedForAMoment` says its failure is such a refusal. True once
// it succeeds; false when it stays refused or fails otherwise, the failure
// as `attempt` left it for its caller to read.
template <typename Attempt, typename Refused>
bool retriedForTwoSeconds(Attempt attempt, Refused refusedForAMoment,
                          std::chrono::milliseconds pause) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (attempt()) return true;
    if (!refusedForAMoment() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
}

// A wait as a message line gives it: "5 seconds", "0.5 seconds", to the
// tenth.
std::string secondsText(double seconds);

}  // namespace talvenor::platform
