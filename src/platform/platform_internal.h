#pragma once

// What the system files of the platform layer share among themselves (and
// with their tests), beyond platform.h: the rest of the program never calls
// these.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace talvenor::platform {

// Replaces `to` by a byte-for-byte copy of `from` in one step, as
// copyFileReplacingOrWarn does, but throws what stops the copy.
void copyFileReplacing(const std::string& from, const std::string& to);

// Every system's file layer calls this just before each operation: it counts
// the operation and returns the errno to fail it with, or 0 to go ahead. A
// failed operation is not made (except a close, which still releases the
// handle).
int plannedFault(FileOperation operation);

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

#ifndef _WIN32
// What a run needs to know of the file system a descriptor or a directory
// is on, from one table of the kinds Linux names by number (elsewhere, and
// for a kind not in it, nothing is known: a null name).
struct FileSystemKind {
  const char* name = nullptr;
  // Its files live on another machine (a network file system, or a FUSE
  // client that may be one): a lock there may be another machine's run's.
  bool onAnotherMachine = false;
  // Its modes are the client's picture, not the server's (FUSE, the SMB
  // client, 9p, the disks of other systems).
  bool modesOfItsOwn = false;
  // FUSE, which may pass on flock better than record locks.
  bool fuse = false;
};
// The kind of what `fd` is on; `known` is false where the system cannot
// say (the look failed).
FileSystemKind fileSystemKindOf(int fd, bool& known);
// The same of the file system a directory is on, and its number in hex as
// the name of a kind not in the table.
FileSystemKind fileSystemKindAt(const std::string& directory, std::string& name);
#endif

}  // namespace talvenor::platform
