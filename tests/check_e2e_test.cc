// talvenor --check on boards with one planted fault each: every fault is
// one line saying what, where and what to do, the count follows, the exit
// status says whether the board is ready, and no byte of the board changes.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_lock.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

const std::string kLayout = "[before]\nTop {calls:>4}\n[row]\n{name}\n[after]\n";

// The example board after a run, with a publication list of one entry.
void writeReadyBoard(const TempDir& board) {
  copyExampleBoard(board);
  const RunResult first = runBinary(board.path(), {"talvenor.cfg"});
  ASSERT_EQ(first.err, "");
  writeFile(board / "top.layout", kLayout);
  writeFile(board / "talvenor.pub", "top.layout ans TOP.ANS\n");
}

TEST(BoardCheck, FindsEachPlantedFaultAndChangesNothing) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> plant;
    std::string out;  // "{dir}" for the board's directory
  } cases[] = {
      {"a ready board", [](const TempDir&) {}, "talvenor: the board is ready\n"},
      {"no count.dat", [](const TempDir& b) { std::filesystem::remove(b / "count.dat"); },
       "talvenor: cannot open count.dat in {dir}: No such file or directory; create it with: "
       "printf '0\\r\\n0\\r\\n' > count.dat\n"
       "talvenor: 1 problem found\n"},
      {"a layout error",
       [](const TempDir& b) { writeFile(b / "top.layout", "[before]\nTop {cals}\n"); },
       "talvenor: talvenor.pub line 1: top.layout line 2 column 5: unknown field \"cals\" (the "
       "fields are name, speed, node, date, minutes, status, uploads, downloads, messages, city, "
       "time, row, date_colour, calls, render_date, render_time, calls_yesterday, calls_week, "
       "calls_month, calls_total, callers_total, first_call_date, first_call_time, "
       "first_call_name, first_date, first_time, hour, day, bar)\n"
       "talvenor: 1 problem found\n"},
      {"a day counted after this machine's date",
       [](const TempDir& b) { writeFile(b / "count.dat", "12-23-2026\r\n 3 \r\n"); },
       "talvenor: count.dat counts the calls of 12-23-2026, a day after this machine's date, "
       "12-22-2026: its clock is behind, or on another time zone than the node that counted; "
       "give every node one time zone and synchronised clocks\n"
       "talvenor: 1 problem found\n"},
      {"a history line that is no record",
       [](const TempDir& b) {
         writeFile(b / "MORVELT.TMP", readFile(b / "MORVELT.TMP") + "\"JUST A NAME\"\r\n");
       },
       "talvenor: MORVELT.TMP line 2 is not a history record: cannot read a text field: no "
       "data left (read past the end); mend the line, or remove it to drop that call\n"
       "talvenor: 1 problem found\n"},
      {"no configuration", [](const TempDir& b) { std::filesystem::remove(b / "talvenor.cfg"); },
       "talvenor: cannot open talvenor.cfg in {dir}: No such file or directory; give the "
       "board's configuration file\n"
       "talvenor: 1 problem found\n"},
#ifndef _WIN32
      {"a caller log that is a FIFO",
       [](const TempDir& b) {
         std::filesystem::remove(b / "CALLERS.LOG");
         ASSERT_EQ(::mkfifo((b / "CALLERS.LOG").c_str(), 0600), 0);
       },
       "talvenor: cannot open CALLERS.LOG: it is a FIFO, not a regular file; line 2 of "
       "talvenor.cfg names the caller log\n"
       "talvenor: 1 problem found\n"},
      {"a board directory others can write",
       [](const TempDir& b) { ASSERT_EQ(::chmod(b.path().c_str(), 0777), 0); },
       "talvenor: cannot use talvenor.cfg in {dir}: {dir} can be written by other accounts (mode "
       "0777); let only the board's own account (or root) own and write it\n"
       "talvenor: cannot use talvenor.pub in {dir}: {dir} can be written by other accounts (mode "
       "0777); nothing of it is published\n"
       "talvenor: 2 problems found\n"},
#endif
  };
  for (const auto& c : cases) {
    TempDir board;
    writeReadyBoard(board);
    c.plant(board);
    const auto files = snapshot(board.path());
    const auto names = namesIn(board.path());
    const RunResult check = runBinary(board.path(), {"--check", "talvenor.cfg"});
    EXPECT_EQ(check.out, inDirectory(c.out, board)) << c.what;
    EXPECT_EQ(check.err, "") << c.what;
    EXPECT_EQ(check.exitStatus, c.out == "talvenor: the board is ready\n" ? 0 : 1) << c.what;
    EXPECT_EQ(snapshot(board.path()), files) << c.what;
    EXPECT_EQ(namesIn(board.path()), names) << c.what;
  }
}

// Why: a node whose clock differs from the file server's counts calls into
// another day than the others around midnight. The check writes a file and
// compares the time the board's directory gives it with this machine's
// clock: past a minute either way it is a finding. The machine's clock is
// set off with libfaketime (its file times left true), as another machine's
// would be.
TEST(BoardCheck, FindsThisMachinesClockOffTheDirectorysFileTimes) {
#ifdef _WIN32
  GTEST_SKIP() << "libfaketime sets a Linux process's clock; a Windows check compares the same";
#else
  const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (!exists(faketime)) GTEST_SKIP() << "no libfaketime (apt-get install libfaketime)";
  const struct {
    const char* offset;
    std::string out;
  } kCases[] = {
      {"+10m",
       "talvenor: the board's directory gives a file written now a time 600 seconds behind this "
       "machine's clock; synchronise the clocks of every node with the file server's, or calls "
       "counted around midnight go to the wrong day\n"
       "talvenor: 1 problem found\n"},
      {"-10m",
       "talvenor: the board's directory gives a file written now a time 600 seconds ahead of "
       "this machine's clock; synchronise the clocks of every node with the file server's, or "
       "calls counted around midnight go to the wrong day\n"
       "talvenor: 1 problem found\n"},
      // A share's own rounding of file times, and clocks a few seconds apart.
      {"+30s", "talvenor: the board is ready\n"},
      {"-30s", "talvenor: the board is ready\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    writeReadyBoard(board);
    const auto files = snapshot(board.path());
    const auto names = namesIn(board.path());
    // The program a board runs, on this machine's clock (a sanitizer's
    // build lets the library come before its runtime).
    const RunResult check =
        runProgramAlone(TALVENOR_BINARY, board.path(), {"--check", "talvenor.cfg"},
                        {"LD_PRELOAD=" + faketime, std::string("FAKETIME=") + c.offset,
                         "NO_FAKE_STAT=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(check.out, c.out) << c.offset;
    EXPECT_EQ(check.err, "") << c.offset;
    EXPECT_EQ(check.exitStatus, c.out == "talvenor: the board is ready\n" ? 0 : 1) << c.offset;
    EXPECT_EQ(snapshot(board.path()), files) << c.offset;
    EXPECT_EQ(namesIn(board.path()), names) << c.offset;
  }
#endif
}

// A lock held by another process (here, the test's) is a finding, and the
// check neither waits for it nor takes it.
TEST(BoardCheck, FindsTheLockHeld) {
  TempDir board;
  writeReadyBoard(board);
  const auto files = snapshot(board.path());
  const platform::ProcessLock held = platform::ProcessLock::acquire(board / "MORVELT.LCK", 1.0);
  const RunResult check = runBinary(board.path(), {"--check", "talvenor.cfg"});
  EXPECT_EQ(check.out,
            "talvenor: MORVELT.LCK is held by another process: a run waits for it up to 30 "
            "seconds, then stops; if no run is going, end the process that holds it\n"
            "talvenor: 1 problem found\n");
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_EQ(snapshot(board.path()), files);
  // Still held by the test alone.
  EXPECT_FALSE(platform::ProcessLock::tryAcquire(board / "MORVELT.LCK").has_value());
}

// A board whose lock file was never made is ready, and the check makes
// none.
TEST(BoardCheck, MakesNoLockFile) {
  TempDir board;
  writeReadyBoard(board);
  std::filesystem::remove(board / "MORVELT.LCK");
  const RunResult check = runBinary(board.path(), {"--check", "talvenor.cfg"});
  EXPECT_EQ(check.out, "talvenor: the board is ready\n");
  EXPECT_EQ(check.exitStatus, 0);
  EXPECT_FALSE(exists(board / "MORVELT.LCK"));
}

}  // namespace
}  // namespace talvenor::testing
