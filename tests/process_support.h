#pragma once

// Runs of the real programs for the tests: talvenor run in a directory
// with its console, error stream and exit status captured, started without
// waiting, held before it publishes, killed, and waited for.

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board_support.h"
#include "file_support.h"

namespace talvenor::testing {

struct RunResult {
  int exitStatus = -1;
  std::string out;  // the console transcript (standard output is a file)
  std::string err;
};

// Runs the built talvenor in `dir` with `args`. With a non-empty `clock`
// ("MM-DD-YYYY HH:MM:SS.hh") the run's clock is fixed to that moment (by the
// tests' build of the program, the same library with a fixed clock); with an
// empty one it is the program a board runs, on the system clock.
RunResult runBinary(const std::string& dir, const std::vector<std::string>& args,
                    const std::string& clock = kRunClock);

// How runBinaryWith starts a tests' build of the program.
struct ChildSetup {
  std::string binary = TALVENOR_FIXED_CLOCK_BINARY;
  std::string clock = kRunClock;
  // Set in the child's environment, on top of the tests' own.
  std::vector<std::pair<std::string, std::string>> environment = {};
  // The child's file-size limit in bytes (as `ulimit -f` sets it), if any.
  std::optional<long> fileSizeLimit = std::nullopt;
  // Ends the child by SIGALRM after that long (0: never).
  unsigned killAfterSeconds = 0;
  // Runs the child as this account (user and group), where the tests run
  // as root; 0 keeps the tests' own.
  unsigned account = 0;
};

RunResult runBinaryWith(const std::string& dir, const std::vector<std::string>& args,
                        const ChildSetup& setup);

// Runs `binary`, a program of this build, in `dir` with `args`, standard
// output and error files, and the settings `environment` ("NAME=value"
// each) with none of the tester's own NO_COLOR, TERM or test settings: on
// POSIX systems exactly `environment`, on Windows those on top of the
// system's own.
RunResult runProgramAlone(const std::string& binary, const std::string& dir,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& environment);

// A started process: its handle on Windows, its process id elsewhere.
#ifdef _WIN32
using ChildProcess = void*;
inline constexpr const char* kNoOutput = "NUL";
#else
using ChildProcess = pid_t;
inline constexpr const char* kNoOutput = "/dev/null";
#endif

// The exit status of a process that killProcess ended, on every system
// (128 + SIGKILL).
inline constexpr int kKilledStatus = 137;

// Starts talvenor in `dir` on `configPath` without waiting for it, with the
// clock fixed at kRunClock; its error stream goes to `errPath`, its console
// to `outPath`. With a `holdPipe` (a named pipe) the run stops just before
// it publishes its bulletin until the pipe is opened for writing and a byte
// written to it or closed. `settings` are set in its environment on top.
ChildProcess spawnTalvenor(const std::string& dir, const std::string& configPath,
                           const std::string& errPath, const std::string& outPath = kNoOutput,
                           const std::string& holdPipe = "",
                           const std::vector<std::pair<std::string, std::string>>& settings = {});

#ifndef _WIN32
// As spawnTalvenor, with the command line's arguments given.
ChildProcess spawnTalvenorWith(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& errPath);

// Starts `binary` (a full path) in `dir` with `args` and this process's
// environment, without waiting for it; its streams go to the two files.
ChildProcess spawnProgram(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& dir, const std::string& outPath,
                          const std::string& errPath);
#endif

// Where a run started by spawnTalvenor with `holdPipe` = path() waits just
// before it publishes its bulletin, until released: a FIFO, or a named pipe
// on Windows.
class RunHold {
 public:
  // The hold is made in `dir`, or in the system's namespace of pipes.
  explicit RunHold(const TempDir& dir);
  ~RunHold();
  RunHold(const RunHold&) = delete;
  RunHold& operator=(const RunHold&) = delete;

  const std::string& path() const { return path_; }
  // Waits until `run` has reached the hold; false when it ended first, with
  // its exit status in `status`.
  bool waitUntilHeld(ChildProcess run, int& status);
  // Lets the held run go on.
  void release();

 private:
  std::string path_;
  std::intptr_t handle_ = -1;  // the writing end, once the run is held
};

// Tells a run that waits on a lock another process holds from one that has
// not got that far yet: a run opens the lock file afresh for every try, and
// this counts the opens from the moment it is made, before the run starts.
class LockTries {
 public:
  explicit LockTries(const std::string& lockPath);
  ~LockTries();
  LockTries(const LockTries&) = delete;
  LockTries& operator=(const LockTries&) = delete;

  // Waits until `run` has opened the lock file twice (it found the lock
  // held and tries again); false when the run ended first, with its exit
  // status in `ended`, or when it tried nothing within 30 seconds.
  bool waitUntilTriedAgain(ChildProcess run, std::optional<int>& ended);

 private:
  std::intptr_t watch_ = -1;
};

// The exit status of the child process, once it has ended (128 + the
// signal's number for one that a signal ended).
int waitFor(ChildProcess child);
// The same without waiting: nothing while the process still runs.
std::optional<int> exitStatusIfEnded(ChildProcess child);
// The exit status of the child if it ends within `within`, looked at every
// 10 ms; nothing if it still runs then.
std::optional<int> exitStatusWithin(ChildProcess child, std::chrono::milliseconds within);
// Ends the process at once, as a power cut would; waitFor then gives
// kKilledStatus.
void killProcess(ChildProcess child);

// Where a child's standard output and error go: two files in a directory of
// their own.
struct OutputCapture {
  TempDir dir;
  std::string outPath = dir / "stdout";
  std::string errPath = dir / "stderr";
  // Waits for `child` and takes its exit status and what it wrote.
  RunResult collect(ChildProcess child) const;
};

#ifndef _WIN32
// How another account goes at a lock file once it has it open.
enum class LockHold {
  kRecordReadLock,   // an open-file-description read lock, through a read-only open
  kProcessReadLock,  // a process's read lock (F_SETLK), through a read-only open
  kSharedFlock,      // flock LOCK_SH, through a read-only open
  kExclusiveFlock,   // flock LOCK_EX, through a read-only open
  kRecordWriteLock   // an open-file-description write lock, through an open for writing
};

// Another process, as `account`, that opens `path` and locks it as `hold`
// says, for as long as the object lives (held() tells whether it could).
class OtherAccountLock {
 public:
  OtherAccountLock(const std::string& path, unsigned account, LockHold hold);
  ~OtherAccountLock();
  OtherAccountLock(const OtherAccountLock&) = delete;
  OtherAccountLock& operator=(const OtherAccountLock&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Whether `account` may open `path` for reading.
bool accountMayOpen(const std::string& path, unsigned account);
#endif

}  // namespace talvenor::testing
