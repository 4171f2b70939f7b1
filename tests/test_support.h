#pragma once

// Helpers shared by the tests: a fresh temporary directory per test,
// whole-file reads and writes, a run of the real talvenor binary with its
// console, error stream and exit status captured, bytes shown plainly in
// failure messages, a console kept in a string, and the records, boards and
// work files that many tests start from.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/caller_record.h"
#include "board/console.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace talvenor::testing {

// A new, empty directory, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// Every regular file below `dir` (relative name to content).
std::map<std::string, std::string> snapshot(const std::string& dir);

// Lines joined with CR LF, and CR LF after the last one too.
std::string crlf(const std::vector<std::string>& lines);

// Bytes after the last CR LF: a last line of their own, or dropped as cut off.
enum class OpenLine { kKept, kDropped };

// The lines of `bytes` without their CR LF.
std::vector<std::string> splitLines(const std::string& bytes, OpenLine openLine = OpenLine::kKept);

std::string spaces(std::size_t n);

// How `visible` shows a line feed: followed by a real line break, so that
// a mismatch of whole files or transcripts shows as a line diff, or inline,
// for a text that must stay on one line.
enum class LineFeeds { kBreakAfter, kInline };

// The bytes with each control or high byte as a tag: {NUL} {TAB} {LF} {CR}
// by name, any other by its value ({26}, {27}, {29}, {255}). A brace is
// doubled, so two texts differ exactly when their visible forms do.
std::string visible(std::string_view bytes, LineFeeds lineFeeds = LineFeeds::kBreakAfter);

// The reason of the run failure that `action` ends in, or "(no failure)".
std::string failureOf(const std::function<void()>& action);

// The moment the tests' runs take place, as the fixed-clock program reads
// it and as a local time.
inline constexpr const char* kRunClock = "12-22-2026 13:05:09.50";
platform::LocalTime runMoment();

// A clock fixed at one moment.
platform::LocalTime moment(int year, int month, int day, int hour, int minute, int second,
                           int hundredths);

struct RunResult {
  int exitStatus = -1;
  std::string out;  // the console transcript (standard output is a file)
  std::string err;
};

// Runs the built talvenor in `dir` with `args`. With a non-empty `clock`
// ("MM-DD-YYYY HH:MM:SS.hh") the run's clock is fixed to that moment (by the
// tests' build of the program, the same library with a fixed clock); with an
// empty one it is the program a board runs, on the system clock.
RunResult runTalvenor(const std::string& dir, const std::vector<std::string>& args,
                      const std::string& clock = kRunClock);

// How runTalvenorWith starts a tests' build of the program.
struct ChildSetup {
  std::string binary = TALVENOR_FIXED_CLOCK_BINARY;
  std::string clock = kRunClock;
  // Set in the child's environment, on top of the tests' own.
  std::vector<std::pair<std::string, std::string>> environment = {};
  // The child's file-size limit in bytes (as `ulimit -f` sets it), if any.
  std::optional<long> fileSizeLimit = std::nullopt;
  // Ends the child by SIGALRM after that long (0: never).
  unsigned killAfterSeconds = 0;
};

RunResult runTalvenorWith(const std::string& dir, const std::vector<std::string>& args,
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
// written to it or closed.
ChildProcess spawnTalvenor(const std::string& dir, const std::string& configPath,
                           const std::string& errPath, const std::string& outPath = kNoOutput,
                           const std::string& holdPipe = "");

#ifndef _WIN32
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

// The exit status of the child process, once it has ended (128 + the
// signal's number for one that a signal ended).
int waitFor(ChildProcess child);
// The same without waiting: nothing while the process still runs.
std::optional<int> exitStatusIfEnded(ChildProcess child);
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

// Changes the process's current directory for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir);
  ~ScopedCurrentDir();

 private:
  std::string previous_;
};

// Working in a fresh directory as the current directory.
class InTempDirTest : public ::testing::Test {
 protected:
  InTempDirTest() : cwd_(dir_.path()) {}
  std::string path(const std::string& name) const { return dir_ / name; }
  TempDir dir_;

 private:
  ScopedCurrentDir cwd_;
};

// A console whose output is kept in a string.
class CapturedConsole {
 public:
  explicit CapturedConsole(bool terminal);
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  Console& console() { return *console_; }
  // What the console has handed out so far.
  const std::string& sent() const { return bytes_; }
  // What it has handed out once everything written is flushed.
  const std::string& flushed();
  // What has gone out once the console is gone.
  std::string close();
  // Forgets what has gone out so far.
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
  std::unique_ptr<Console> console_;
};

// The plain console lines the scan shows for a logon line.
std::string processingScreen(std::string_view logonLine);

// A CallerRecord written with designated initializers: every field left
// out is an empty text or 0.
struct Call {
  std::string name{};
  std::string speed{};
  std::string node{};
  std::string date{};
  float minutes = 0.0f;
  std::string status{};
  float uploads = 0.0f;
  float downloads = 0.0f;
  float messages = 0.0f;
  std::string city{};
  std::string time{};

  CallerRecord record() const;
};

// The worked call: JANE Q ROE on node 3, 45 minutes, two downloads and a
// message.
CallerRecord janeRoe();

// Every field of a record in file order, texts in brackets, numbers exact.
std::string describe(const CallerRecord& record);

// The fields of a record line as they stand on file, numbers as their
// text; the defaults are those of janeRoe().
struct RecordFields {
  std::string name = "JANE Q ROE";
  std::string speed = "14400";
  std::string node = " 3";
  std::string date = "03-14-94";
  std::string minutes = "45";
  std::string status = "N";
  std::string uploads = "0";
  std::string downloads = "2";
  std::string messages = "1";
  std::string city = "ELM CREEK, IL";
  std::string time = "21:07";
};

// The record line of `fields`, written out by hand, without its CR LF.
std::string recordLine(const RecordFields& fields);

// The lines of a configuration file: station id, caller log, bulletin,
// caller count, then the names that are never listed.
struct ConfigLines {
  std::string stationId = "1";
  std::string callerLog = "CALLERS.LOG";
  std::string bulletin = "LASTCALL.BBS";
  std::string callerCount = "10";
  std::vector<std::string> excluded = {};
};

std::string configBytes(const ConfigLines& config);

// A board as a run finds it: the configuration under `configName`, the
// caller log under the name the configuration gives, and count.dat and
// MORVELT.TMP where they are given.
struct BoardFiles {
  std::string configName = "talvenor.cfg";
  ConfigLines config = {};
  std::string callerLog = "";
  std::optional<std::string> countDat = std::nullopt;
  std::optional<std::string> history = std::nullopt;
};

void writeBoard(const std::string& dir, const BoardFiles& board);

// A file of the shipped example board.
std::string exampleFile(const std::string& name);

// The example board (configuration, caller log, counter) in `board`.
void copyExampleBoard(const TempDir& board);

// `text` with "{dir}" replaced by the directory a run in `board` looks up
// relative paths in.
std::string inDirectory(std::string text, const TempDir& board);

// The five work files of a station.
std::vector<std::string> workFileNames(const std::string& stationId);

// Those of the station's work files that are in `dir`.
std::vector<std::string> workFilesIn(const std::string& dir, const std::string& stationId);

// Every name in `dir`, whatever it is (links not followed), sorted.
std::vector<std::string> namesIn(const std::string& dir);

}  // namespace talvenor::testing
