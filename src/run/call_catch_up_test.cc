// A run records every call that no earlier run recorded. The contract: the
// history and the bulletin's rows after one run over k new calls are byte
// for byte those that k runs, one after each call, would have left, over
// random logs full of what real logs hold (repeated calls, excluded and
// empty names, a lowered caller count, lines a run stops on, end marks left
// in the middle, sections with LF or lone CR line ends, logs without call
// headers).

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catch_up_support.h"

namespace talvenor {
namespace {

using testing::InTempDirTest;
using testing::logonCall;
using testing::readFile;
using testing::readIfThere;
using testing::recordOf;
using testing::runIn;
using testing::RunOutcome;
using testing::visible;
using testing::writeFile;

// The bulletin without its footer line of the daily count.
std::string bulletinRows(const std::string& path) {
  if (!testing::exists(path)) return "(no bulletin)";
  std::string rows;
  for (const std::string& line : testing::splitLines(readFile(path))) {
    if (line.find("Calls Received Since Midnight") == std::string::npos) rows += line + "\n";
  }
  return rows;
}

// ---- Random logs.

class LogMaker {
 public:
  explicit LogMaker(unsigned seed) : random_(seed) {
    headers_ = chance(4, 5);
    // Some logs hold only calls of the run's day, so that every run counts
    // each of its calls.
    today_ = chance(1, 3);
  }

  bool onlyToday() const { return today_; }

  // The bytes of the next call.
  std::string nextCall() {
    std::string call;
    // A call the board logged again, byte for byte: any earlier one, the
    // one just before (a redial the board logs alike), or one a few calls
    // back (a caller count apart); or a call made anew.
    if (!calls_.empty() && chance(1, 8)) {
      call = calls_[pick(calls_.size())];
    } else if (!calls_.empty() && chance(1, 10)) {
      call = calls_.back();
    } else if (calls_.size() > 3 && chance(1, 10)) {
      call = calls_[calls_.size() - 1 - pick(std::min<std::size_t>(calls_.size(), 7))];
    } else {
      call = newCall();
    }
    calls_.push_back(call);
    return call;
  }

 private:
  bool chance(int in, int of) { return std::uniform_int_distribution<int>(1, of)(random_) <= in; }
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  // Mostly CR LF, with sections of LF alone and of lone CRs.
  std::string lineEnd() {
    if (chance(6, 10)) return "\r\n";
    if (chance(3, 4)) return "\n";
    return "\r";
  }

  std::string logonLine() {
    // "Off" inside a name or a town is a caller's own text.
    static const char* const kNames[] = {"JANE Q ROE", "AL SMITH", "SYSOP",    "sysop",
                                         "BO LEE",     "MAY FOX",  "JO Offutt"};
    const auto twoDigits = [](std::size_t n) {
      return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
    };
    const std::string time = twoDigits(pick(24)) + ":" + twoDigits(pick(60));
    const std::string date = today_ || chance(1, 2) ? "12-22-26" : "12-21-26";
    const std::string node = std::to_string(1 + pick(4));
    if (chance(1, 10)) {
      // No name: the speed's parenthesis follows the node.
      return date + "  " + time + "  (" + node + ")(2400) (X) TOWN";
    }
    return date + "  " + time + "  (" + node + ") " + kNames[pick(std::size(kNames))] +
           (chance(1, 6) ? " (14400) (X) Offenbach, DE" : " (14400) (X) ELM CREEK, IL");
  }

  std::string newCall() {
    std::vector<std::string> lines;
    if (chance(1, 2)) lines.push_back("*************************************************");
    if (headers_) lines.push_back("  Caller Number " + std::to_string(++number_));
    // A call without a logon line carries the fields of the one before.
    // A log of the run's day has a date from its first call on.
    if (!headers_ || chance(9, 10) || (today_ && !logonSeen_)) {
      lines.push_back(logonLine());
      logonSeen_ = true;
    }
    for (int i = static_cast<int>(pick(3)); i > 0; --i) {
      static const char* const kCounted[] = {"  (D) GAMES.ZIP", "  (U) NOTES.TXT",
                                             "  Message Left: To SYSOP", "  (D) Offers.TXT"};
      lines.push_back(kCounted[pick(std::size(kCounted))]);
    }
    // A line a run stops on while it is in the last call.
    if (chance(1, 15)) lines.push_back(chance(1, 2) ? "03-14-94 21:07" : "  Minutes on line:  1.%");
    if (chance(4, 5)) lines.push_back("  Minutes on line:  " + std::to_string(1 + pick(99)));
    if (chance(4, 5))
      lines.push_back(chance(3, 4) ? "  Call ended Normally" : "  Call ended Abnormally");
    std::string bytes;
    for (const std::string& line : lines) bytes += line + lineEnd();
    // An editor's end mark left behind, with the board appending after it.
    if (chance(1, 20)) bytes += "\x1a";
    return bytes;
  }

  std::mt19937 random_;
  bool headers_;
  bool today_;
  bool logonSeen_ = false;
  int number_ = 0;
  std::vector<std::string> calls_;
};

struct BoardState {
  std::string history;
  std::string rows;
  std::string count;
  bool stopped = false;
};

class CatchUpProperty : public InTempDirTest {
 protected:
#ifndef _WIN32
  // Thousands of runs, each replacing its files safely: in memory where the
  // system offers a file system there, so the test takes seconds.
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) oldTmpdir_ = old;
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  }
  void TearDown() override {
    if (oldTmpdir_) {
      ::setenv("TMPDIR", oldTmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::optional<std::string> oldTmpdir_;
#endif

  void writeConfig(const std::string& dir, int callerCount) {
    writeFile(
        dir + "/talvenor.cfg",
        testing::configBytes({.callerCount = std::to_string(callerCount), .excluded = {"Sysop"}}));
  }
  BoardState runOn(const std::string& dir, const std::string& log, int callerCount) {
    writeConfig(dir, callerCount);
    writeFile(dir + "/CALLERS.LOG", log);
    testing::ScopedCurrentDir in(dir);
    const RunOutcome run = runIn("talvenor.cfg");
    const bool stopped = !run.failures.empty();
    return {readIfThere("MORVELT.TMP"), bulletinRows("LASTCALL.BBS"), readIfThere("count.dat"),
            stopped};
  }
};

TEST_F(CatchUpProperty, OneRunOverNewCallsLeavesWhatARunAfterEachCallWouldHave) {
  // TALVENOR_CATCH_UP_LOGS asks for more logs, TALVENOR_CATCH_UP_SEED for
  // one of them alone.
  const char* asked = std::getenv("TALVENOR_CATCH_UP_LOGS");
  const char* one = std::getenv("TALVENOR_CATCH_UP_SEED");
  const int first = one != nullptr ? std::max(1, std::atoi(one)) : 1;
#ifdef _WIN32
  // Each run replaces its files on disk there, and under wine slowly.
  constexpr int kLogs = 30;
#else
  constexpr int kLogs = 300;
#endif
  const int logs = one != nullptr ? 1 : asked != nullptr ? std::max(1, std::atoi(asked)) : kLogs;
  int caughtUpCalls = 0;
  std::vector<int> failedLogs;
  for (int seed = first; seed < first + logs; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u);
    LogMaker maker(static_cast<unsigned>(seed));
    const int calls = std::uniform_int_distribution<int>(1, 14)(random);
    // The caller count is lowered once, at a call after which both boards
    // run, so that no caught-up call was meant for the other count.
    const int highCount = std::uniform_int_distribution<int>(0, 6)(random);
    const int lowCount = std::uniform_int_distribution<int>(0, highCount)(random);
    const int lowered = std::uniform_int_distribution<int>(1, calls)(random);

    testing::TempDir eachCall;
    testing::TempDir caughtUp;
    for (const auto* board : {&eachCall, &caughtUp}) {
      writeFile(*board / "count.dat", "0\r\n0\r\n");
      // Some boards start from a history that no call of the log matches.
      if (seed % 5 == 0) {
        writeFile(
            *board / "MORVELT.TMP",
            testing::crlf({R"("OLD CALLER","2400"," 2","11-30-26",7,"N",0,0,0,"LAGOS","08:00")"}));
      }
    }
    std::string log;
    int since = 0;
    bool started = false;
    for (int i = 1; i <= calls; ++i) {
      log += maker.nextCall();
      const int count = i >= lowered ? lowCount : highCount;
      const BoardState expected = runOn(eachCall.path(), log, count);
      ++since;
      // Both boards run after each call until a run completes: with no
      // history to match, nothing is caught up.
      const bool runNow = !started || i == calls || i + 1 == lowered ||
                          std::uniform_int_distribution<int>(1, 3)(random) == 1;
      if (!runNow) continue;
      const BoardState got = runOn(caughtUp.path(), log, count);
      // A run that stops on its last call records nothing, the calls it
      // would have caught up included: the next run catches them up. When
      // the caller count changes before that, the boards part ways.
      if (got.stopped) {
        if (i + 1 == lowered) break;
        continue;
      }
      if (since > 1) caughtUpCalls += since - 1;
      since = 0;
      started = true;
      const std::string where = "log " + std::to_string(seed) + ", after call " +
                                std::to_string(i) + ":\n" + visible(log);
      EXPECT_EQ(visible(got.history), visible(expected.history)) << where;
      EXPECT_EQ(visible(got.rows), visible(expected.rows)) << where;
      // A run counts a caught-up call by its date, a run after each call
      // counts its call: alike when every call is of the run's day.
      const bool countsAlike = !maker.onlyToday() || got.count == expected.count;
      EXPECT_EQ(got.count, maker.onlyToday() ? expected.count : got.count) << where;
      // The boards part ways here; the next log is tried.
      if (got.history != expected.history || got.rows != expected.rows || !countsAlike) {
        failedLogs.push_back(seed);
        break;
      }
    }
  }
  EXPECT_EQ(failedLogs, std::vector<int>{});
  // The logs gave the catch-up work to do.
  EXPECT_GT(caughtUpCalls, logs);
}

TEST_F(CatchUpProperty, ALogStartedAfreshAtAnyPointLosesNoCallAndRecordsNoneTwice) {
  // The board starts a new log at random points of a run of calls; one
  // board runs after each call, the other now and then (and always after
  // the last call of a log before the board starts the next). Both end
  // every run alike, history, bulletin rows and count.
  const char* asked = std::getenv("TALVENOR_CATCH_UP_LOGS");
#ifdef _WIN32
  constexpr int kLogs = 10;
#else
  constexpr int kLogs = 100;
#endif
  const int logs = asked != nullptr ? std::max(1, std::atoi(asked) / 3) : kLogs;
  int newLogsCaughtUp = 0;
  for (int seed = 1; seed <= logs; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed) * 104729u);
    const auto chance = [&random](int in, int of) {
      return std::uniform_int_distribution<int>(1, of)(random) <= in;
    };
    const int callerCount = std::uniform_int_distribution<int>(1, 6)(random);
    const int calls = std::uniform_int_distribution<int>(2, 24)(random);
    testing::TempDir eachCall;
    testing::TempDir someCalls;
    for (const auto* board : {&eachCall, &someCalls}) {
      writeFile(*board / "count.dat", "12-22-2026\r\n 0 \r\n");
    }
    std::string log;
    int inLog = 0;
    int since = 0;
    bool startNewLog = false;
    bool newLogSinceRun = false;
    for (int i = 0; i < calls; ++i) {
      if (startNewLog) {
        log.clear();
        inLog = 0;
        newLogSinceRun = true;
      }
      const int minutes = 8 * 60 + i * 7;
      const std::string time = std::string(1, static_cast<char>('0' + minutes / 600)) +
                               static_cast<char>('0' + minutes / 60 % 10) + ":" +
                               static_cast<char>('0' + minutes % 60 / 10) +
                               static_cast<char>('0' + minutes % 10);
      log += logonCall(++inLog, "CALLER " + std::to_string(i), "12-22-26", time);
      const BoardState expected = runOn(eachCall.path(), log, callerCount);
      ++since;
      // Whether the board starts a new log for the next call: then this log
      // has its last run now.
      startNewLog = i + 1 < calls && chance(1, 5);
      const bool runNow = i == 0 || i + 1 == calls || startNewLog || chance(1, 3);
      if (!runNow) continue;
      const BoardState got = runOn(someCalls.path(), log, callerCount);
      if (since > 1 && newLogSinceRun) ++newLogsCaughtUp;
      since = 0;
      newLogSinceRun = false;
      const std::string where =
          "log " + std::to_string(seed) + ", call " + std::to_string(i) + ":\n" + visible(log);
      EXPECT_EQ(visible(got.history), visible(expected.history)) << where;
      EXPECT_EQ(visible(got.rows), visible(expected.rows)) << where;
      EXPECT_EQ(got.count, expected.count) << where;
      if (got.history != expected.history || got.count != expected.count) break;
    }
  }
  EXPECT_GT(newLogsCaughtUp, 0);
}

}  // namespace
}  // namespace talvenor
