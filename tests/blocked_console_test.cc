// A console that takes no bytes (a terminal stopped by Ctrl-S, a pipe that
// nobody reads) while the run holds the run lock: the run goes on without
// it, and another node's run meanwhile completes.

#include <gtest/gtest.h>
#ifndef _WIN32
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
#include <vector>

#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifndef _WIN32
// The run's own wait for a console that takes nothing, plus the same again
// at its end, with room for a slow machine.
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
#endif

TEST(BlockedConsole, APipeNobodyReadsHoldsNeitherTheRunNorAnotherNodes) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows console is written directly; this is the POSIX console's writer";
#else
  TempDir board;
  TempDir scratch;
  // Enough PROCESSING screens to fill the pipe, what the run hands the
  // console before it waits, and what it keeps once the console is stalled.
  const std::string logon = "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL";
  const std::vector<std::string> log(30000, logon);
  writeBoard(board.path(), {.callerLog = crlf(log), .countDat = crlf({"12-22-2026", " 4 "})});
  writeBoard(board.path(), {.configName = "node2.cfg",
                            .config = {.stationId = "2", .callerLog = "NODE2.LOG"},
                            .callerLog = crlf({logon})});
  const std::string console = scratch / "console";
  ASSERT_EQ(::mkfifo(console.c_str(), 0600), 0);
  // Held open and never read until both runs have ended.
  const int reader = ::open(console.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  const auto deadline = std::chrono::steady_clock::now() + kBound;
  const ChildProcess blocked =
      spawnTalvenor(board.path(), "talvenor.cfg", scratch / "blocked.err", console);
  // The other node starts once the first run is writing its screens, and
  // so holds the run lock.
  int pending = 0;
  while (std::chrono::steady_clock::now() < deadline && ::ioctl(reader, FIONREAD, &pending) == 0 &&
         pending < 32768) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(pending, 32768);
  const ChildProcess other =
      spawnTalvenor(board.path(), "node2.cfg", scratch / "other.err", scratch / "other.out");

  EXPECT_EQ(endOf(other, deadline), std::optional<int>(0));
  EXPECT_EQ(endOf(blocked, deadline), std::optional<int>(0));
  EXPECT_EQ(readFile(scratch / "other.err"), "");
  const std::string err = readFile(scratch / "blocked.err");
  EXPECT_TRUE(std::regex_match(
      err, std::regex("talvenor: warning: the console took no bytes for 5 seconds, so the run "
                      "went on without it and left out [0-9]+ bytes of its screens\n")))
      << err;
  // Both calls counted, both runs' work files gone.
  EXPECT_EQ(readFile(board / "count.dat"), crlf({"12-22-2026", " 6 "}));
  EXPECT_EQ(workFilesIn(board.path(), "1"), std::vector<std::string>{});
  EXPECT_EQ(workFilesIn(board.path(), "2"), std::vector<std::string>{});
  // What the pipe took is the console's start, byte for byte.
  ASSERT_EQ(::ioctl(reader, FIONREAD, &pending), 0);
  std::string shown(static_cast<std::size_t>(pending), '\0');
  ASSERT_EQ(::read(reader, shown.data(), shown.size()), static_cast<ssize_t>(shown.size()));
  ::close(reader);
  const std::string start = "READING.........\n" + processingScreen(logon);
  EXPECT_EQ(shown.substr(0, start.size()), start);
#endif
}

}  // namespace
}  // namespace talvenor::testing
