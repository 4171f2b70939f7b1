// Runs of the real binary that share one directory: at the same moment, on
// their own station ids or all on one with one bulletin, held before they
// publish, and killed at random moments. No call and no count may be lost,
// the bulletin published last must be the newest, and a killed run leaves
// each file old or new, byte for byte.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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
#include "platform/process_lock.h"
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
  // The first run keeps its own in memory.
  EXPECT_EQ(readFile(errors / "out2"), "");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 1 \r\n");
  EXPECT_EQ(testing::workFilesIn(board.path(), "1"), std::vector<std::string>{});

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

// The three files a run changes; it replaces MORVELT.TMP, then count.dat,
// then the bulletin.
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
  // when the figures are measured. Under the sanitizers on two cores about
  // one kill in ten lands between the files, so 80 kills all but never miss
  // them; under wine, where that is not asked, a kill costs a second.
#ifdef _WIN32
  constexpr int kDefaultTrials = 40;
#else
  constexpr int kDefaultTrials = 80;
#endif
  const char* asked = std::getenv("TALVENOR_KILL_TRIALS");
  const int trials = asked != nullptr ? std::max(1, std::atoi(asked)) : kDefaultTrials;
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
  const auto timedRun = [&errors](const TempDir& dir) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(waitFor(spawnTalvenor(dir.path(), "KILL.CFG", errors / "err")), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 started)
        .count();
  };
  auto runMicros = timedRun(board);
  ASSERT_EQ(countOf(readFile(board / "count.dat")), 1);
  // The fastest of three: one slow start on a busy machine would set the
  // range so wide that most kills came after the run had ended.
  for (int again = 0; again < 2; ++again) {
    TempDir copy;
    for (const auto& entry : std::filesystem::directory_iterator(board.path())) {
      if (entry.is_regular_file()) {
        std::filesystem::copy_file(entry.path(), copy / entry.path().filename().string());
      }
    }
    runMicros = std::min(runMicros, timedRun(copy));
  }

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
        !(history == "old" && counter == "new") && !(counter == "old" && bulletin == "new");
    const std::string state =
        "count.dat " + counter + ", MORVELT.TMP " + history + ", bulletin " + bulletin;
    ++states[state];
    // Cut off after replacing one file and before another, in any order.
    const std::string each = counter + history + bulletin;
    if (each.find("new") != std::string::npos && each.find("old") != std::string::npos)
      ++betweenFiles;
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
            << " of them between replacing one file and another; damaged " << damaged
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

// One call as the board appends it to its log.
std::string appendedCall(const std::string& name, int number) {
  const auto twoDigits = [](int n) {
    return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
  };
  const std::string time = twoDigits(number / 60 % 24) + ":" + twoDigits(number % 60);
  return crlf({"*************************************************",
               "  Caller Number " + std::to_string(number),
               "12-22-26  " + time + "  (1) " + name + " (14400) (X) ELM CREEK, IL",
               "  Minutes on line:  23", "  Call ended Normally"});
}

// Why: a killed run used to leave its call out of the history for good,
// and one killed after counting left a count with no call. Each cycle a
// call comes, its run is killed at a random moment, the next call comes
// and its run completes: then every call logged is in the history, and
// count.dat holds every call of the day, apart from kills that fell
// between the history's replacement and the counter's.
TEST(SharedStateBetweenProcesses, KilledRunsLoseNoCallOnceTheNextCallsRunIsDone) {
  const char* asked = std::getenv("TALVENOR_KILL_TRIALS");
  const int trials = asked != nullptr ? std::max(1, std::atoi(asked)) : 30;
  TempDir board;
  TempDir errors;
  writeFile(board / "count.dat", "12-22-2026\r\n 0 \r\n");
  writeFile(board / "KILL.CFG", configBytes({.stationId = "K", .callerCount = "1000"}));
  std::string log = appendedCall("FIRST", 0);
  writeFile(board / "CALLERS.LOG", log);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitFor(spawnTalvenor(board.path(), "KILL.CFG", errors / "err")), 0);
  const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> delay(
      0, static_cast<long>(std::clamp<std::int64_t>(runMicros * 3 / 2, 1000, 300000)));

  std::vector<std::string> logged = {"FIRST"};
  int killedMidRun = 0;
  int betweenReplacements = 0;
  int missing = 0;
  int miscounted = 0;
  for (int i = 0; i < trials; ++i) {
    const std::string victim = "VICTIM " + std::to_string(i);
    log += appendedCall(victim, 2 * i + 1);
    logged.push_back(victim);
    writeFile(board / "CALLERS.LOG", log);
    const long countBefore = countOf(readFile(board / "count.dat"));
    const testing::ChildProcess run = spawnTalvenor(board.path(), "KILL.CFG", errors / "err");
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    testing::killProcess(run);
    if (waitFor(run) == testing::kKilledStatus) ++killedMidRun;
    const std::vector<std::string> kept = historyNames(readFile(board / "MORVELT.TMP"));
    const bool recorded = std::find(kept.begin(), kept.end(), victim) != kept.end();
    if (recorded && countOf(readFile(board / "count.dat")) == countBefore) ++betweenReplacements;

    const std::string next = "NEXT " + std::to_string(i);
    log += appendedCall(next, 2 * i + 2);
    logged.push_back(next);
    writeFile(board / "CALLERS.LOG", log);
    const testing::RunResult clean = runBinary(board.path(), {"KILL.CFG"});
    EXPECT_EQ(clean.exitStatus, 0);
    const std::vector<std::string> names = historyNames(readFile(board / "MORVELT.TMP"));
    if (names != logged) {
      ++missing;
      ADD_FAILURE() << "cycle " << i << ": the history is not every call logged\n"
                    << readFile(board / "MORVELT.TMP") << clean.err;
    }
    const long counted = countOf(readFile(board / "count.dat"));
    if (counted != static_cast<long>(logged.size()) - betweenReplacements) {
      ++miscounted;
      ADD_FAILURE() << "cycle " << i << ": count " << counted << " for " << logged.size()
                    << " calls, " << betweenReplacements << " kills between the replacements";
    }
  }
  std::cout << "[ figures  ] " << trials << " cycles of a call, a run killed at random (one run "
            << "takes about " << runMicros << " us), a call and a clean run: " << killedMidRun
            << " died mid-run; calls missing " << missing << ", counts wrong " << miscounted
            << ", kills between the history's and the counter's replacement (a call counted "
            << "short) " << betweenReplacements << "\n";
  ::testing::Test::RecordProperty("cycles", trials);
  ::testing::Test::RecordProperty("missing", missing);
  ::testing::Test::RecordProperty("between_replacements", betweenReplacements);
}

#ifndef _WIN32
// Eight nodes sharing one caller log: each round every node logs a call
// (one write, as a board appends a finished call) and starts its run at
// once, while the other nodes' runs go on. A run catches up the calls
// logged before it and counts only the calls it records, so after every
// round count.dat holds the calls logged, plain runs or --new-calls-only,
// and the history every one of them in order.
TEST(SharedStateBetweenProcesses, EightNodesSharingOneLogCountTheCallsLogged) {
  // TALVENOR_SHARED_LOG_RUNS asks for more runs (2,000 and over).
  const char* asked = std::getenv("TALVENOR_SHARED_LOG_RUNS");
  constexpr int kNodes = 8;
  const int rounds = asked != nullptr ? std::max(1, std::atoi(asked) / kNodes / 2) : 20;
  for (const bool newCallsOnly : {false, true}) {
    const std::string way = newCallsOnly ? "--new-calls-only" : "plain";
    TempDir board;
    TempDir errors;
    writeFile(board / "count.dat", "12-22-2026\r\n 0 \r\n");
    for (int s = 1; s <= kNodes; ++s) {
      writeFile(board / ("CFG" + std::to_string(s) + ".CFG"),
                configBytes({.stationId = std::to_string(s), .callerCount = "5000"}));
    }
    // The board's first call and its run: the history the runs catch up to.
    std::vector<std::string> logged = {"FIRST"};
    writeFile(board / "CALLERS.LOG", appendedCall("FIRST", 0));
    ASSERT_EQ(runBinary(board.path(), {"CFG1.CFG"}).err, "");
    int wrong = 0;
    for (int round = 1; round <= rounds; ++round) {
      std::vector<testing::ChildProcess> runs;
      for (int s = 1; s <= kNodes; ++s) {
        const std::string name = "R" + std::to_string(10000 + round) + " N" + std::to_string(s);
        const std::string call = appendedCall(name, static_cast<int>(logged.size()) % 1440);
        logged.push_back(name);
        const int fd = ::open((board / "CALLERS.LOG").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, call.data(), call.size()), static_cast<ssize_t>(call.size()));
        ::close(fd);
        const std::string config = "CFG" + std::to_string(s) + ".CFG";
        runs.push_back(testing::spawnTalvenorWith(
            board.path(),
            newCallsOnly ? std::vector<std::string>{"--new-calls-only", config}
                         : std::vector<std::string>{config},
            errors / ("err" + std::to_string(s))));
      }
      for (int s = 1; s <= kNodes; ++s) {
        EXPECT_EQ(waitFor(runs[static_cast<std::size_t>(s - 1)]), 0);
        // Catch-up warnings are the runs' own; a stop is a fault.
        for (const std::string& line :
             testing::splitLines(readFile(errors / ("err" + std::to_string(s))))) {
          EXPECT_EQ(line.rfind("talvenor: warning: recorded ", 0), 0u) << way << ": " << line;
        }
      }
      const long counted = countOf(readFile(board / "count.dat"));
      const bool right = counted == static_cast<long>(logged.size()) &&
                         historyNames(readFile(board / "MORVELT.TMP")) == logged;
      if (!right) {
        ++wrong;
        ADD_FAILURE() << way << ", round " << round << ": count " << counted << " for "
                      << logged.size() << " calls\n"
                      << readFile(board / "MORVELT.TMP");
        break;
      }
    }
    std::cout << "[ figures  ] " << way << ": " << kNodes << " nodes on one log, " << rounds
              << " rounds, " << rounds * kNodes << " runs, " << logged.size()
              << " calls logged, rounds counted wrong " << wrong << "\n";
  }
}
#endif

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
  // Held as another run holds it.
  std::optional<platform::ProcessLock> lock =
      platform::ProcessLock::acquire(board / "MORVELT.LCK", 1.0);

  testing::LockTries tries(board / "MORVELT.LCK");
  const testing::ChildProcess run = spawnTalvenor(board.path(), "WAIT.CFG", errors / "err");
  std::optional<int> status;
  EXPECT_TRUE(tries.waitUntilTriedAgain(run, status))
      << "the run was not seen waiting on the lock; " << readFile(errors / "err");
  const bool finishedWhileLocked = status.has_value();
  EXPECT_FALSE(finishedWhileLocked) << readFile(errors / "err");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 4 \r\n");
  EXPECT_FALSE(testing::exists(board / "MORVELT.TMP"));
  EXPECT_EQ(testing::workFilesIn(board.path(), "W"), std::vector<std::string>{});

  lock.reset();
  if (!finishedWhileLocked) status = waitFor(run);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(errors / "err"), "");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 5 \r\n");
  EXPECT_EQ(
      readFile(board / "MORVELT.TMP"),
      crlf({R"("PATIENT CALLER","14400"," 1","12-22-26",23,"N",0,1,0,"ELM CREEK, IL","11:08")"}));
}

// The lock-wait tests' board: one call recorded, then a first call whose
// run will not get the lock. Gives the log as it then stands.
std::string boardWithACallWaitingOnTheLock(const TempDir& board) {
  testing::writeBoard(board.path(), {.configName = "WAIT.CFG",
                                     .config = {.stationId = "W", .callerCount = "5"},
                                     .callerLog = appendedCall("EARLIER", 0),
                                     .countDat = "12-22-2026\r\n 0 \r\n"});
  EXPECT_EQ(runBinary(board.path(), {"WAIT.CFG"}).err, "");
  const std::string log = appendedCall("EARLIER", 0) + appendedCall("FIRST", 1);
  writeFile(board / "CALLERS.LOG", log);
  return log;
}

// After the waiting run: it counted the earlier call only; the next call's
// run records and counts the call it missed.
void expectTheNextRunRecordsTheMissedCall(const TempDir& board, const std::string& log) {
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 1 \r\n");
  writeFile(board / "CALLERS.LOG", log + appendedCall("SECOND", 2));
  const testing::RunResult next = runBinary(board.path(), {"WAIT.CFG"});
  EXPECT_EQ(next.err,
            "talvenor: warning: recorded 1 call that no earlier run had recorded (CALLERS.LOG "
            "lines 7-11)\n");
  EXPECT_EQ(historyNames(readFile(board / "MORVELT.TMP")),
            (std::vector<std::string>{"EARLIER", "FIRST", "SECOND"}));
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 3 \r\n");
}

// The short form of the test below, for every build: the first call's run
// is ended while it waits on the lock, as a stop there ends it, having
// written nothing; the next call's run records both calls.
TEST(SharedStateBetweenProcesses, ARunEndedWhileWaitingOnTheLockLosesNoCall) {
  TempDir board;
  TempDir errors;
  const std::string log = boardWithACallWaitingOnTheLock(board);
  {
    const platform::ProcessLock lock = platform::ProcessLock::acquire(board / "MORVELT.LCK", 1.0);
    testing::LockTries tries(board / "MORVELT.LCK");
    const testing::ChildProcess waiting = spawnTalvenor(board.path(), "WAIT.CFG", errors / "err");
    std::optional<int> ended;
    EXPECT_TRUE(tries.waitUntilTriedAgain(waiting, ended))
        << "the run was not seen waiting on the lock; " << readFile(errors / "err");
    if (!ended) {
      testing::killProcess(waiting);
      waitFor(waiting);
    }
  }
  expectTheNextRunRecordsTheMissedCall(board, log);
}

// Why: a run that waited in vain on the lock once lost its call for good.
// Another process holds MORVELT.LCK for longer than a run waits (35 s), so
// the first call's run stops; once the next call's run is done, both calls
// are in the history and counted. It takes over half a minute, so it runs
// when TALVENOR_LOCK_WAIT_TEST is set; the test above is its short form.
TEST(SharedStateBetweenProcesses, ARunStoppedByTheLockWaitLosesNoCallOnceTheNextRunIsDone) {
  if (std::getenv("TALVENOR_LOCK_WAIT_TEST") == nullptr) {
    GTEST_SKIP() << "takes 35 s; set TALVENOR_LOCK_WAIT_TEST to run it";
  }
  TempDir board;
  TempDir errors;
  const std::string log = boardWithACallWaitingOnTheLock(board);
  {
    const platform::ProcessLock lock = platform::ProcessLock::acquire(board / "MORVELT.LCK", 1.0);
    const testing::ChildProcess stopped = spawnTalvenor(board.path(), "WAIT.CFG", errors / "err");
    std::this_thread::sleep_for(std::chrono::seconds(35));
    EXPECT_EQ(testing::exitStatusIfEnded(stopped), std::optional<int>(0));
    EXPECT_NE(readFile(errors / "err").find("MORVELT.LCK"), std::string::npos)
        << readFile(errors / "err");
  }
  expectTheNextRunRecordsTheMissedCall(board, log);
}

}  // namespace
}  // namespace talvenor
