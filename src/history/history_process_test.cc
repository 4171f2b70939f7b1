// Runs of the real binary that share one directory: at the same moment, on
// their own station ids or all on one with one bulletin, held before they
// publish, and killed at random moments. No call and no count may be lost,
// the bulletin published last must be the newest, and a killed run leaves
// each file old or new, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "node_rounds.h"
#include "platform/platform.h"
#include "test_support.h"

namespace talvenor {
namespace {

using testing::bulletinCount;
using testing::bulletinNames;
using testing::callerLog;
using testing::configBytes;
using testing::countOf;
using testing::crlf;
using testing::hiddenLeftovers;
using testing::historyNames;
using testing::isWholeHistory;
using testing::OpenLine;
using testing::readFile;
using testing::readIfThere;
using testing::recordOf;
using testing::report;
using testing::RoundFigures;
using testing::runBinary;
using testing::runRounds;
using testing::Sharing;
using testing::spawnTalvenor;
using testing::TempDir;
using testing::waitFor;
using testing::wholeLines;
using testing::writeFile;

// A few seconds' worth by default; TALVENOR_ROUNDS asks for more when the
// figures are measured.
int roundsAsked() {
  const char* asked = std::getenv("TALVENOR_ROUNDS");
  return asked != nullptr ? std::max(1, std::atoi(asked)) : 8;
}

TEST(SharedStateBetweenProcesses, SimultaneousRunsOnTheirOwnStationIdsKeepEveryCall) {
  const RoundFigures figures = runRounds(Sharing::kOwnStationIds, 8, roundsAsked());
  report("own station ids", 8, figures);
}

// Why: nodes sharing one configuration once shared their work files and lost
// calls and counts, and a bulletin published late hid a newer one.
TEST(SharedStateBetweenProcesses, SimultaneousRunsOnOneStationIdAndOneBulletinKeepEveryCall) {
  const RoundFigures figures = runRounds(Sharing::kOneStationIdAndBulletin, 8, roundsAsked());
  report("one station id, one bulletin", 8, figures);
}

// Why: the bulletin was once published after the lock was given up, so a
// run delayed before publishing replaced a newer run's bulletin with its
// older one.
TEST(SharedStateBetweenProcesses, RunHeldBeforePublishingKeepsTheNextRunWaiting) {
  TempDir board;
  TempDir errors;
  writeFile(board / "count.dat", "12-22-2026\r\n 0 \r\n");
  for (const int node : {1, 2}) {
    const std::string id = std::to_string(node);
    writeFile(board / ("NODE" + id + ".CFG"),
              configBytes({.callerLog = "LOG" + id + ".LOG", .callerCount = "5"}));
  }
  writeFile(board / "LOG1.LOG", callerLog("FIRST CALLER", 1));
  writeFile(board / "LOG2.LOG", callerLog("SECOND CALLER", 2));
  testing::RunHold hold(errors);

  const testing::ChildProcess first =
      spawnTalvenor(board.path(), "NODE1.CFG", errors / "err1", testing::kNoOutput, hold.path());
  int firstStatus = 0;
  ASSERT_TRUE(hold.waitUntilHeld(first, firstStatus)) << readFile(errors / "err1");
  // The first run now waits just before publishing, with its count taken.
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 1 \r\n");

  const testing::ChildProcess second =
      spawnTalvenor(board.path(), "NODE2.CFG", errors / "err2", errors / "out2");
  std::optional<int> secondStatus =
      testing::exitStatusWithin(second, std::chrono::milliseconds(500));
  const bool secondFinished = secondStatus.has_value();
  EXPECT_FALSE(secondFinished) << readFile(errors / "err2");
  // It waits before its scan: nothing on its console, no count, no work file.
  EXPECT_EQ(readFile(errors / "out2"), "");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 1 \r\n");
  EXPECT_EQ(testing::workFilesIn(board.path(), "1"),
            (std::vector<std::string>{"bull1.tmp", "lc1.wrk"}));

  hold.release();
  firstStatus = waitFor(first);
  if (!secondFinished) secondStatus = waitFor(second);
  EXPECT_EQ(firstStatus, 0);
  EXPECT_EQ(secondStatus, 0);
  EXPECT_EQ(readFile(errors / "err1"), "");
  EXPECT_EQ(readFile(errors / "err2"), "");

  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 2 \r\n");
  EXPECT_EQ(readFile(board / "MORVELT.TMP"),
            crlf({recordOf("FIRST CALLER", 1), recordOf("SECOND CALLER", 2)}));
  const std::string bulletin = readFile(board / "LASTCALL.BBS");
  EXPECT_EQ(bulletinNames(bulletin), (std::vector<std::string>{"SECOND CALLER", "FIRST CALLER"}));
  EXPECT_EQ(bulletinCount(bulletin), 2);
}

// The three files a run changes, in the order it replaces them.
struct BoardState {
  std::string counter;
  std::string history;
  std::string bulletin;
};

BoardState stateOf(const TempDir& board) {
  return {readIfThere(board / "count.dat"), readIfThere(board / "MORVELT.TMP"),
          readIfThere(board / "LASTCALL.BBS")};
}

// "old", "new" or "damaged" for each file.
std::string compare(const std::string& now, const std::string& before, const std::string& after) {
  if (now == after) return "new";
  if (now == before) return "old";
  return "damaged";
}

// Why: a killed run once left its call appended to the history, which then
// settled above the caller count and hid the newest caller.
TEST(SharedStateBetweenProcesses, KilledRunsLeaveEachFileOldOrNewAndTheNextRunWhole) {
  // A few seconds' worth by default; TALVENOR_KILL_TRIALS asks for more
  // when the figures are measured.
  const char* asked = std::getenv("TALVENOR_KILL_TRIALS");
  const int trials = asked != nullptr ? std::max(1, std::atoi(asked)) : 40;
  constexpr std::size_t kCallerCount = 20;
  TempDir board;
  TempDir errors;
  writeFile(board / "count.dat", "12-22-2026\r\n 0 \r\n");
  writeFile(board / "KILL.CFG", configBytes({.stationId = "K", .callerCount = "20"}));
  std::vector<std::string> seed;
  for (int i = 1; i <= 20; ++i) {
    seed.push_back("\"SEED " + std::to_string(i) +
                   "\",\"2400\",\" 2\",\"12-21-26\",7,\"A\",1,0,0,\"LAGOS\",\"08:00\"");
  }
  writeFile(board / "MORVELT.TMP", crlf(seed));

  // The length of one whole run sets the range of the random delays, so the
  // kills land all over the run, also under the sanitizers.
  writeFile(board / "CALLERS.LOG", callerLog("CALIBRATION", 1));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitFor(spawnTalvenor(board.path(), "KILL.CFG", errors / "err")), 0);
  const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  ASSERT_EQ(countOf(readFile(board / "count.dat")), 1);

  std::mt19937 random(20261222);
  // However long a run takes here (a fifth of a second under the
  // sanitizers on two busy cores, more under wine, where starting a process
  // is most of a run), the kills reach its end; two seconds at most.
  constexpr std::int64_t kLongestDelay = 2000000;
  std::uniform_int_distribution<long> delay(
      0, static_cast<long>(std::clamp<std::int64_t>(runMicros, 1000, kLongestDelay)));
  int killedMidRun = 0;
  int betweenFiles = 0;
  int damaged = 0;
  int overCallerCount = 0;
  int lostAfterNextRun = 0;
  int newestMissing = 0;
  std::map<std::string, int> states;
  for (int i = 0; i < trials; ++i) {
    const std::string victim = "VICTIM " + std::to_string(i);
    writeFile(board / "CALLERS.LOG", callerLog(victim, 1 + i % 9));
    const BoardState before = stateOf(board);
    // What the run leaves when nothing stops it: the same run on a copy.
    TempDir reference;
    for (const auto& entry : std::filesystem::directory_iterator(board.path())) {
      if (entry.is_regular_file()) {
        std::filesystem::copy_file(entry.path(), reference / entry.path().filename().string());
      }
    }
    ASSERT_EQ(runBinary(reference.path(), {"KILL.CFG"}).err, "");
    const BoardState after = stateOf(reference);

    const testing::ChildProcess victimRun = spawnTalvenor(board.path(), "KILL.CFG", errors / "err");
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    testing::killProcess(victimRun);
    if (waitFor(victimRun) == testing::kKilledStatus) ++killedMidRun;

    const BoardState now = stateOf(board);
    const std::string counter = compare(now.counter, before.counter, after.counter);
    const std::string history = compare(now.history, before.history, after.history);
    const std::string bulletin = compare(now.bulletin, before.bulletin, after.bulletin);
    // The files are replaced in this order, so a newer file never follows
    // an older one.
    const bool inOrder =
        !(counter == "old" && history == "new") && !(history == "old" && bulletin == "new");
    const std::string state =
        "count.dat " + counter + ", MORVELT.TMP " + history + ", bulletin " + bulletin;
    ++states[state];
    if (counter == "new" && bulletin == "old") ++betweenFiles;
    if (state.find("damaged") != std::string::npos || !inOrder) {
      ++damaged;
      ADD_FAILURE() << "kill " << i << ": " << state << "\nMORVELT.TMP\n" << now.history;
    }
    if (wholeLines(now.history).size() > kCallerCount) {
      ++overCallerCount;
      ADD_FAILURE() << "kill " << i << ": MORVELT.TMP over the caller count\n" << now.history;
    }

    // The next run completes whatever the kill left.
    const std::string next = "NEXT " + std::to_string(i);
    writeFile(board / "CALLERS.LOG", callerLog(next, 1));
    const testing::RunResult run = runBinary(board.path(), {"KILL.CFG"});
    EXPECT_EQ(run.err, "") << "kill " << i;
    const BoardState done = stateOf(board);
    const std::vector<std::string> names = historyNames(done.history);
    const std::vector<std::string> rows = bulletinNames(done.bulletin);
    EXPECT_TRUE(isWholeHistory(done.history)) << "kill " << i;
    if (names.size() > kCallerCount) ++overCallerCount;
    EXPECT_EQ(names.size(), kCallerCount) << "kill " << i;
    const bool victimKept = std::find(names.begin(), names.end(), victim) != names.end();
    if (history == "new" && !victimKept) {
      ++lostAfterNextRun;
      ADD_FAILURE() << "kill " << i << ": the next run lost " << victim;
    }
    EXPECT_EQ(bulletinCount(done.bulletin), countOf(done.counter)) << "kill " << i;
    if (rows.empty() || rows.front() != next || names.empty() || names.back() != next) {
      ++newestMissing;
      ADD_FAILURE() << "kill " << i << ": " << next << " is not the newest\n" << done.bulletin;
    }
  }
  const int leftovers = hiddenLeftovers(board.path());

  std::cout << "[ figures  ] " << trials << " runs killed at random (one run takes about "
            << runMicros << " us), " << killedMidRun << " died mid-run, " << betweenFiles
            << " of them between replacing count.dat and the bulletin; damaged " << damaged
            << ", histories over the caller count " << overCallerCount
            << ", calls lost after the next run " << lostAfterNextRun
            << ", newest caller missing after the next run " << newestMissing
            << "; hidden leftovers of cut-off replacements " << leftovers << "\n";
  for (const auto& [state, n] : states)
    std::cout << "[ figures  ]   " << n << " x " << state << "\n";
  ::testing::Test::RecordProperty("kills", trials);
  ::testing::Test::RecordProperty("killed_mid_run", killedMidRun);
  ::testing::Test::RecordProperty("damaged", damaged);
  ::testing::Test::RecordProperty("over_caller_count", overCallerCount);
  ::testing::Test::RecordProperty("lost_after_next_run", lostAfterNextRun);
  ::testing::Test::RecordProperty("newest_missing", newestMissing);
  ::testing::Test::RecordProperty("between_files", betweenFiles);

  // Kills that land before a run starts or after it ends prove nothing:
  // many must end a run, and some must cut one off between its files.
  EXPECT_GE(killedMidRun, trials / 8);
#ifndef _WIN32
  // Under wine most of a run is the start of its process, and few kills
  // land between the files (one in 40 was seen); the figures say how many.
  EXPECT_GE(betweenFiles, 1);
#endif
}

// A run that finds the lock held waits for it before its scan, touching
// neither count.dat nor MORVELT.TMP nor a work file, and goes on once the
// lock is free.
TEST(SharedStateBetweenProcesses, RunWaitsWhileTheSharedStateIsLocked) {
  TempDir board;
  TempDir errors;
  testing::writeBoard(board.path(), {.configName = "WAIT.CFG",
                                     .config = {.stationId = "W", .callerCount = "5"},
                                     .callerLog = callerLog("PATIENT CALLER", 1),
                                     .countDat = "12-22-2026\r\n 4 \r\n"});
  platform::File lock =
      platform::File::open(board / "MORVELT.LCK", platform::File::Mode::kReadWriteCreate);
  ASSERT_TRUE(lock.tryLockForRun());

  const testing::ChildProcess run = spawnTalvenor(board.path(), "WAIT.CFG", errors / "err");
  std::optional<int> status = testing::exitStatusWithin(run, std::chrono::milliseconds(300));
  const bool finishedWhileLocked = status.has_value();
  EXPECT_FALSE(finishedWhileLocked) << readFile(errors / "err");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 4 \r\n");
  EXPECT_FALSE(testing::exists(board / "MORVELT.TMP"));
  EXPECT_EQ(testing::workFilesIn(board.path(), "W"), std::vector<std::string>{});

  lock.close();
  if (!finishedWhileLocked) status = waitFor(run);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(errors / "err"), "");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 5 \r\n");
  EXPECT_EQ(
      readFile(board / "MORVELT.TMP"),
      crlf({R"("PATIENT CALLER","14400"," 1","12-22-26",23,"N",0,1,0,"ELM CREEK, IL","11:08")"}));
}

}  // namespace
}  // namespace talvenor
