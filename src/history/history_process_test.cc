// Runs of the real binary that share one directory: at the same moment, and
// killed at random moments. count.dat and MORVELT.TMP must come out of both
// whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

extern char** environ;

namespace talvenor {
namespace {

using testing::configBytes;
using testing::crlf;
using testing::OpenLine;
using testing::readFile;
using testing::runTalvenor;
using testing::spawnTalvenor;
using testing::TempDir;
using testing::waitFor;
using testing::writeFile;

std::string callerLog(const std::string& lastCaller, int node) {
  const std::string n = std::to_string(node);
  return crlf({
      "*************************************************",
      "  Caller Number 1",
      "12-22-26  09:30  (" + n + ") EARLY BIRD (2400) (X) PORT OFFICE, ME",
      "  Minutes on line:  12",
      "  Call ended Normally",
      "*************************************************",
      "  Caller Number 2",
      "12-22-26  11:08  (" + n + ") " + lastCaller + " (14400) (X) ELM CREEK, IL",
      "  (D) GAMES.ZIP",
      "  Minutes on line:  23",
      "  Call ended Normally",
  });
}

// The lines of a history that end in CR LF; a cut-off last line is no record.
std::vector<std::string> wholeLines(const std::string& bytes) {
  return testing::splitLines(bytes, OpenLine::kDropped);
}

// The first field of a record line.
std::string nameOf(const std::string& line) {
  if (line.size() < 2 || line[0] != '"') return {};
  return line.substr(1, line.find('"', 1) - 1);
}

// A record line of eleven fields: texts quoted, numbers bare, commas between.
bool isRecordLine(const std::string& line) {
  static const std::regex kRecord(
      R"(("[^"\r\n]*",){4}-?[0-9.E+]+,"[^"\r\n]*",(-?[0-9.E+]+,){3}"[^"\r\n]*","[^"\r\n]*")");
  return std::regex_match(line, kRecord);
}

// Nothing but whole record lines, each ended by CR LF.
bool isWholeHistory(const std::string& bytes) {
  if (!bytes.empty() && (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)) {
    return false;
  }
  const std::vector<std::string> lines = wholeLines(bytes);
  std::size_t total = 0;
  for (const auto& line : lines) {
    if (!isRecordLine(line)) return false;
    total += line.size() + 2;
  }
  return total == bytes.size();
}

// The daily count of a whole count.dat, or -1.
long countOf(const std::string& bytes) {
  static const std::regex kCounter("[0-9]{2}-[0-9]{2}-[0-9]{4}\r\n ([0-9]+) \r\n");
  std::smatch match;
  if (!std::regex_match(bytes, match, kCounter)) return -1;
  return std::stol(match[1].str());
}

// Leftovers of replacements that a kill interrupted (".count.dat.talvenor-XXXXXX").
int hiddenLeftovers(const std::string& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().front() == '.') ++n;
  }
  return n;
}

TEST(SharedStateBetweenProcesses, SimultaneousRunsCountAndKeepEveryCall) {
  constexpr int kStations = 8;
  constexpr int kRounds = 25;
  TempDir board;
  TempDir errors;
  writeFile(board / "count.dat", "0\r\n0\r\n");
  for (int s = 1; s <= kStations; ++s) {
    const std::string id = std::to_string(s);
    writeFile(board / ("CFG" + id + ".CFG"), configBytes({.stationId = "S" + id,
                                                          .callerLog = "LOG" + id + ".LOG",
                                                          .bulletin = "BUL" + id + ".BBS",
                                                          .callerCount = "1000"}));
  }

  std::vector<std::string> expectedNames;
  int failedRuns = 0;
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<pid_t> runs;
    for (int s = 1; s <= kStations; ++s) {
      const std::string id = std::to_string(s);
      const std::string name = "CALLER R" + std::to_string(100 + round) + " S" + id;
      expectedNames.push_back(name);
      writeFile(board / ("LOG" + id + ".LOG"), callerLog(name, s));
    }
    for (int s = 1; s <= kStations; ++s) {
      const std::string id = std::to_string(s);
      runs.push_back(spawnTalvenor(board.path(), "CFG" + id + ".CFG", errors / ("err" + id)));
    }
    for (int s = 1; s <= kStations; ++s) {
      const int status = waitFor(runs[static_cast<std::size_t>(s - 1)]);
      const std::string err = readFile(errors / ("err" + std::to_string(s)));
      const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && err.empty();
      if (!ok) ++failedRuns;
      EXPECT_TRUE(ok) << "round " << round << " station " << s << ": " << err;
    }
  }

  const int runs = kStations * kRounds;
  const std::string counter = readFile(board / "count.dat");
  EXPECT_EQ(counter, "12-22-2026\r\n " + std::to_string(runs) + " \r\n");

  const std::string history = readFile(board / "MORVELT.TMP");
  EXPECT_TRUE(isWholeHistory(history));
  const std::vector<std::string> lines = wholeLines(history);
  std::vector<std::string> names;
  for (const auto& line : lines) names.push_back(nameOf(line));
  // Rounds follow one another, so each round's calls come after the last.
  std::vector<std::string> byRound = names;
  std::stable_sort(byRound.begin(), byRound.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, 11) < b.substr(0, 11);
  });
  EXPECT_EQ(names, byRound);
  std::sort(names.begin(), names.end());
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(names, expectedNames);

  std::cout << "[ figures  ] " << runs << " runs (" << kStations << " at once, " << kRounds
            << " rounds), " << failedRuns << " failed; daily count " << countOf(counter) << "; "
            << lines.size() << " history lines\n";
  ::testing::Test::RecordProperty("runs", runs);
  ::testing::Test::RecordProperty("daily_count", static_cast<int>(countOf(counter)));
  ::testing::Test::RecordProperty("history_lines", static_cast<int>(lines.size()));
}

TEST(SharedStateBetweenProcesses, KilledRunsNeverLeaveDamagedFiles) {
  constexpr int kKills = 200;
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
  long count = countOf(readFile(board / "count.dat"));
  ASSERT_EQ(count, 1);

  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> delay(0, std::clamp<long>(runMicros * 3 / 2, 1000, 20000));
  int killedMidRun = 0;
  int finishedFirst = 0;
  int damagedCounters = 0;
  int damagedHistories = 0;
  int countSteps = 0;
  for (int i = 0; i < kKills; ++i) {
    writeFile(board / "CALLERS.LOG", callerLog("VICTIM " + std::to_string(i % 30), 1 + i % 9));
    const pid_t pid = spawnTalvenor(board.path(), "KILL.CFG", errors / "err");
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    const int status = waitFor(pid);
    if (WIFSIGNALED(status)) {
      ++killedMidRun;
    } else {
      ++finishedFirst;
    }

    const long now = countOf(readFile(board / "count.dat"));
    if (now != count && now != count + 1) {
      ++damagedCounters;
      ADD_FAILURE() << "kill " << i << ": count.dat " << readFile(board / "count.dat");
    }
    if (now == count + 1) ++countSteps;
    if (now >= 0) count = now;
    // Every call differs from the 20 before it, so a whole history never
    // falls below the caller count.
    const std::string history = readFile(board / "MORVELT.TMP");
    if (!isWholeHistory(history) || wholeLines(history).size() < 20) {
      ++damagedHistories;
      ADD_FAILURE() << "kill " << i << ": MORVELT.TMP\n" << history;
    }
  }
  const int leftovers = hiddenLeftovers(board.path());

  // No lock outlives a killed run: a normal run goes through at once.
  writeFile(board / "CALLERS.LOG", callerLog("SURVIVOR", 1));
  const testing::RunResult last = runTalvenor(board.path(), {"KILL.CFG"});
  EXPECT_EQ(last.exitStatus, 0);
  EXPECT_EQ(last.err, "");
  EXPECT_NE(last.out.find("DONE......"), std::string::npos) << last.out;
  EXPECT_EQ(countOf(readFile(board / "count.dat")), count + 1);
  const std::vector<std::string> lines = wholeLines(readFile(board / "MORVELT.TMP"));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(isWholeHistory(readFile(board / "MORVELT.TMP")));

  std::cout << "[ figures  ] " << kKills << " runs killed at random (one run takes about "
            << runMicros << " us): " << killedMidRun << " died mid-run, " << finishedFirst
            << " had finished; daily count rose " << countSteps << " times; damaged count.dat "
            << damagedCounters << ", damaged MORVELT.TMP " << damagedHistories
            << "; hidden leftovers of cut-off replacements " << leftovers
            << "; the run after them counted " << count + 1 << " and kept " << lines.size()
            << " history lines\n";
  ::testing::Test::RecordProperty("kills", kKills);
  ::testing::Test::RecordProperty("killed_mid_run", killedMidRun);
  ::testing::Test::RecordProperty("damaged_count_dat", damagedCounters);
  ::testing::Test::RecordProperty("damaged_history", damagedHistories);
  ::testing::Test::RecordProperty("hidden_leftovers", leftovers);
}

// A run that finds the shared state locked waits for it, touching neither
// count.dat nor MORVELT.TMP, and goes on once the lock is free.
TEST(SharedStateBetweenProcesses, RunWaitsWhileTheSharedStateIsLocked) {
  TempDir board;
  TempDir errors;
  testing::writeBoard(board.path(), {.configName = "WAIT.CFG",
                                     .config = {.stationId = "W", .callerCount = "5"},
                                     .callerLog = callerLog("PATIENT CALLER", 1),
                                     .countDat = "12-22-2026\r\n 4 \r\n"});
  platform::File lock =
      platform::File::open(board / "MORVELT.LCK", platform::File::Mode::kReadWriteCreate);
  ASSERT_TRUE(lock.tryLockExclusive());

  const pid_t pid = spawnTalvenor(board.path(), "WAIT.CFG", errors / "err");
  int status = 0;
  bool finishedWhileLocked = false;
  for (int i = 0; i < 30 && !finishedWhileLocked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    finishedWhileLocked = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  EXPECT_FALSE(finishedWhileLocked) << readFile(errors / "err");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 4 \r\n");
  EXPECT_FALSE(testing::exists(board / "MORVELT.TMP"));

  lock.close();
  if (!finishedWhileLocked) status = waitFor(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(errors / "err"), "");
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 5 \r\n");
  EXPECT_EQ(
      readFile(board / "MORVELT.TMP"),
      crlf({R"("PATIENT CALLER","14400"," 1","12-22-26",23,"N",0,1,0,"ELM CREEK, IL","11:08")"}));
}

}  // namespace
}  // namespace talvenor
