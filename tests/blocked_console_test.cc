// A console that takes no bytes (a terminal stopped by Ctrl-S, a pipe that
// nobody reads) while the run holds the run lock: the run goes on without
// it, and another node's run meanwhile completes.

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

// How long the runs wait for a console that takes nothing, set through the
// tests' program (a board's run waits kConsoleWaitSeconds): a fraction of a
// second, once while the run goes on and once at its end.
const std::pair<std::string, std::string> kConsoleWait = {"TALVENOR_TEST_CONSOLE_WAIT", "0.3"};

// Both waits and the runs, with room for a slow machine.
constexpr auto kBound = std::chrono::seconds(40);

// Waits, bounded, for `child` to end; kills it when it does not.
std::optional<int> endOf(ChildProcess child, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto status = exitStatusIfEnded(child)) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  killProcess(child);
  waitFor(child);
  return std::nullopt;
}

#ifdef _WIN32
// A pipe the runs' console is written to and that nobody reads until the
// test says: the bytes it holds, and then what they are.
class UnreadPipe {
 public:
  UnreadPipe() {
    name_ = "\\\\.\\pipe\\talvenor-console-" + std::to_string(::GetCurrentProcessId());
    server_ = ::CreateNamedPipeW(platform::nativePath(name_).c_str(), PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  }
  ~UnreadPipe() {
    if (server_ != INVALID_HANDLE_VALUE) ::CloseHandle(server_);
  }
  bool made() const { return server_ != INVALID_HANDLE_VALUE; }
  const std::string& name() const { return name_; }
  DWORD pending() const {
    DWORD available = 0;
    return ::PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr) ? available : 0;
  }
  // The next n bytes, waiting for them, but never past `deadline`. A write
  // still waiting for room may be shown as held, and be lost when its writer
  // ends: the bytes are read while the writer lives.
  std::string read(std::size_t n, std::chrono::steady_clock::time_point deadline) const {
    std::string bytes;
    while (bytes.size() < n && std::chrono::steady_clock::now() < deadline) {
      std::string piece(n - bytes.size(), '\0');
      DWORD got = 0;
      if (!::ReadFile(server_, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) {
        break;
      }
      bytes.append(piece, 0, got);
    }
    return bytes;
  }

 private:
  std::string name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
};
#endif

TEST(BlockedConsole, APipeNobodyReadsHoldsNeitherTheRunNorAnotherNodes) {
  TempDir board;
  TempDir scratch;
  // Enough PROCESSING screens to fill the pipe, what the run hands the
  // console before it waits, and what it keeps once the console is stalled.
  const std::string logon = "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL";
  const std::vector<std::string> log(30000, logon);
  writeBoard(board.path(), {.callerLog = crlf(log), .countDat = crlf({"12-22-2026", " 4 "})});
  writeBoard(board.path(), {.configName = "node2.cfg",
                            .config = {.stationId = "2", .callerLog = "NODE2.LOG"},
                            // Its own call: a record line of its own.
                            .callerLog = crlf({"12-22-26  11:09  (2) AL SMITH (2400) (X) TOWN"})});
#ifdef _WIN32
  const UnreadPipe pipe;
  ASSERT_TRUE(pipe.made());
  const std::string console = pipe.name();
  // What fills the pipe: its buffer.
  constexpr DWORD kFilled = 4096;
#else
  const std::string console = scratch / "console";
  ASSERT_EQ(::mkfifo(console.c_str(), 0600), 0);
  // Held open and never read until both runs have ended.
  const int reader = ::open(console.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  constexpr int kFilled = 32768;
#endif

  const std::string start = "READING.........\n" + processingScreen(logon);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  const ChildProcess blocked = spawnTalvenor(board.path(), "talvenor.cfg", scratch / "blocked.err",
                                             console, "", {kConsoleWait});
  // The other node starts once the first run is writing its screens, and
  // so holds the run lock.
#ifdef _WIN32
  const auto pending = [&pipe] { return pipe.pending(); };
#else
  const auto pending = [reader] {
    int n = 0;
    return ::ioctl(reader, FIONREAD, &n) == 0 ? n : 0;
  };
#endif
  while (std::chrono::steady_clock::now() < deadline && pending() < kFilled) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(pending(), kFilled);
#ifdef _WIN32
  // Read once, the console's start: the run then fills the pipe again.
  const std::string consoleStart = pipe.read(start.size(), deadline);
#endif
  const ChildProcess other = spawnTalvenor(board.path(), "node2.cfg", scratch / "other.err",
                                           scratch / "other.out", "", {kConsoleWait});

  EXPECT_EQ(endOf(other, deadline), std::optional<int>(0));
  EXPECT_EQ(endOf(blocked, deadline), std::optional<int>(0));
  EXPECT_EQ(readFile(scratch / "other.err"), "");
  const std::string err = readFile(scratch / "blocked.err");
  EXPECT_TRUE(std::regex_match(
      err, std::regex("talvenor: warning: the console took no bytes for 0.3 seconds, so the "
                      "run went on without it and left out [0-9]+ bytes of its screens\n")))
      << err;
  // Both calls counted, both runs' work files gone.
  EXPECT_EQ(readFile(board / "count.dat"), crlf({"12-22-2026", " 6 "}));
  EXPECT_EQ(workFilesIn(board.path(), "1"), std::vector<std::string>{});
  EXPECT_EQ(workFilesIn(board.path(), "2"), std::vector<std::string>{});
  // What the pipe took is the console's start, byte for byte.
#ifdef _WIN32
  const std::string shown = consoleStart;
#else
  std::string shown(static_cast<std::size_t>(pending()), '\0');
  ASSERT_EQ(::read(reader, shown.data(), shown.size()), static_cast<ssize_t>(shown.size()));
  ::close(reader);
#endif
  EXPECT_EQ(shown.substr(0, start.size()), start);
}

#ifndef _WIN32
// Why: with standard output a pipe nobody reads, the stop line waited in
// the one writer behind the screens that pipe did not take, and was lost
// when the run ended. Standard error, led elsewhere, is written apart.
TEST(BlockedConsole, AStopLineNeverWaitsBehindScreensThatStandardOutputDoesNotTake) {
  TempDir board;
  TempDir scratch;
  const std::string logon = "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL";
  // No count.dat: the run stops after its scan has filled the pipe.
  writeBoard(board.path(), {.callerLog = crlf(std::vector<std::string>(30000, logon))});
  const std::string console = scratch / "console";
  const std::string errors = scratch / "errors";
  ASSERT_EQ(::mkfifo(console.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(errors.c_str(), 0600), 0);
  const int unread = ::open(console.c_str(), O_RDONLY | O_NONBLOCK);
  const int reader = ::open(errors.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(unread, 0);
  ASSERT_GE(reader, 0);

  const auto deadline = std::chrono::steady_clock::now() + kBound;
  const ChildProcess run =
      spawnTalvenor(board.path(), "talvenor.cfg", errors, console, "", {kConsoleWait});
  std::string err;
  std::optional<int> status;
  while (!status && std::chrono::steady_clock::now() < deadline) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
      err.append(buffer, static_cast<std::size_t>(n));
    }
    status = exitStatusIfEnded(run);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!status) status = endOf(run, deadline);
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  ::close(unread);
  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_EQ(err.substr(0, err.find('\n') + 1),
            inDirectory("talvenor: cannot open count.dat in {dir}: No such file or directory (on a "
                        "new board, create it with: printf '0\\r\\n0\\r\\n' > count.dat; on "
                        "a share, check first that it is mounted)\n",
                        board));
}
#endif

}  // namespace
}  // namespace talvenor::testing
