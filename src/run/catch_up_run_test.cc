// What a catch-up tells and counts, and the two ways of running: a run
// after calls, by hand, with --fill and with --new-calls-only, over small
// logs written for each case.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catch_up_support.h"

namespace talvenor {
namespace {

using platform::FixedClock;
using testing::InTempDirTest;
using testing::logonCall;
using testing::readFile;
using testing::readIfThere;
using testing::recordOf;
using testing::runIn;
using testing::RunOutcome;
using testing::visible;
using testing::writeFile;

class CatchUpRun : public InTempDirTest {
 protected:
  void SetUp() override {
    writeFile(path("talvenor.cfg"), testing::configBytes({.callerCount = "3"}));
  }
};

TEST_F(CatchUpRun, RecordsTheCallsSinceTheNewestLineCountsTodaysAndSaysWhichLines) {
  // Runs took the first call; the second and third (one of yesterday) were
  // never recorded; the fourth is the run's own.
  writeFile(path("CALLERS.LOG"),
            logonCall(1, "ANN", "12-22-26", "08:00") + logonCall(2, "BOB", "12-22-26", "09:00") +
                logonCall(3, "CY", "12-21-26", "23:59") + logonCall(4, "DEE", "12-22-26", "11:00"));
  writeFile(path("MORVELT.TMP"), testing::crlf({recordOf("ANN", "12-22-26", "08:00")}));
  writeFile(path("count.dat"), "12-22-2026\r\n 4 \r\n");

  const RunOutcome run = runIn("talvenor.cfg");
  EXPECT_EQ(run.failures, std::vector<std::string>{});
  EXPECT_EQ(run.warnings, std::vector<std::string>{"recorded 2 calls that no earlier run had "
                                                   "recorded (CALLERS.LOG lines 5-12)"});
  EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("BOB", "12-22-26", "09:00"),
                                                          recordOf("CY", "12-21-26", "23:59"),
                                                          recordOf("DEE", "12-22-26", "11:00")}));
  // The run's own call and BOB's; CY's was yesterday's.
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 6 \r\n");
}

TEST_F(CatchUpRun, CatchesUpNothingWhenNoCallOrTheLastCallIsTheNewestLine) {
  const std::string log =
      logonCall(1, "ANN", "12-22-26", "08:00") + logonCall(2, "BOB", "12-22-26", "09:00");
  static const struct {
    const char* what;
    std::string history;
    std::string after;
    std::string count;
  } kCases[] = {
      {"a history no call matches: the last call alone, as ever",
       testing::crlf({recordOf("ZED", "11-30-26", "08:00")}),
       testing::crlf({recordOf("ZED", "11-30-26", "08:00"), recordOf("BOB", "12-22-26", "09:00")}),
       "12-22-2026\r\n 5 \r\n"},
      // The run records no call, so it counts none.
      {"a run again with no call since", testing::crlf({recordOf("BOB", "12-22-26", "09:00")}),
       testing::crlf({recordOf("BOB", "12-22-26", "09:00")}), "12-22-2026\r\n 4 \r\n"},
      {"no history yet", "", testing::crlf({recordOf("BOB", "12-22-26", "09:00")}),
       "12-22-2026\r\n 5 \r\n"},
  };
  for (const auto& c : kCases) {
    writeFile(path("CALLERS.LOG"), log);
    writeFile(path("MORVELT.TMP"), c.history);
    writeFile(path("count.dat"), "12-22-2026\r\n 4 \r\n");
    std::remove(path("LASTCALL.BBS").c_str());
    const RunOutcome run = runIn("talvenor.cfg");
    EXPECT_EQ(run.warnings, std::vector<std::string>{}) << c.what;
    EXPECT_EQ(readFile(path("MORVELT.TMP")), c.after) << c.what;
    EXPECT_EQ(readFile(path("count.dat")), c.count) << c.what;
    // Published in every case, with the count it stored.
    const std::string footer = c.count.substr(13, 1);
    EXPECT_NE(readIfThere(path("LASTCALL.BBS"))
                  .find("@X0A   " + footer + "   Calls Received Since Midnight"),
              std::string::npos)
        << c.what;
  }
}

TEST_F(CatchUpRun, TwoNodesCountTheCallsLoggedInEveryOrderOfTwoCallsAndTwoRuns) {
  // Node 1 and node 2 share the log; ANN's call was recorded and counted
  // before. Then BOB and CY call, and each node runs once, in every order
  // (a run may come before either call). Whatever the order, the count is
  // the calls logged before the last run, and the history lists them.
  for (const char* node : {"node1.cfg", "node2.cfg"}) {
    writeFile(path(node),
              testing::configBytes({.stationId = node[4] == '1' ? "1" : "2", .callerCount = "3"}));
  }
  const std::string calls[] = {logonCall(2, "BOB", "12-22-26", "09:00"),
                               logonCall(3, "CY", "12-22-26", "10:00")};
  const std::string records[] = {recordOf("ANN", "12-22-26", "08:00"),
                                 recordOf("BOB", "12-22-26", "09:00"),
                                 recordOf("CY", "12-22-26", "10:00")};
  // 'c' logs the next call, '1' and '2' are the nodes' runs.
  std::string order = "12cc";
  int orders = 0;
  do {
    writeFile(path("CALLERS.LOG"), logonCall(1, "ANN", "12-22-26", "08:00"));
    writeFile(path("MORVELT.TMP"), testing::crlf({records[0]}));
    writeFile(path("count.dat"), "12-22-2026\r\n 1 \r\n");
    int logged = 0;
    int loggedAtLastRun = 0;
    for (const char event : order) {
      if (event == 'c') {
        writeFile(path("CALLERS.LOG"), readFile(path("CALLERS.LOG")) + calls[logged]);
        ++logged;
        continue;
      }
      const RunOutcome run = runIn(event == '1' ? "node1.cfg" : "node2.cfg");
      EXPECT_EQ(run.failures, std::vector<std::string>{}) << order;
      loggedAtLastRun = logged;
    }
    std::vector<std::string> listed(records, records + 1 + loggedAtLastRun);
    EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf(listed)) << order;
    EXPECT_EQ(readFile(path("count.dat")),
              "12-22-2026\r\n " + std::to_string(1 + loggedAtLastRun) + " \r\n")
        << order;
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 12);
}

TEST_F(CatchUpRun, ACallLoggedTwiceIsTheNewestLinesCallAtItsLaterCopy) {
  // ANN's call stands twice in the log (a board that wrote it again); runs
  // recorded BOB and the second copy, so only CY is new.
  const std::string ann = logonCall(1, "ANN", "12-22-26", "08:00");
  writeFile(path("CALLERS.LOG"), ann + logonCall(2, "BOB", "12-22-26", "09:00") + ann +
                                     logonCall(3, "CY", "12-22-26", "10:00"));
  writeFile(path("MORVELT.TMP"), testing::crlf({recordOf("BOB", "12-22-26", "09:00"),
                                                recordOf("ANN", "12-22-26", "08:00")}));
  writeFile(path("count.dat"), "12-22-2026\r\n 4 \r\n");
  const RunOutcome run = runIn("talvenor.cfg");
  EXPECT_EQ(run.warnings, std::vector<std::string>{});
  EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("BOB", "12-22-26", "09:00"),
                                                          recordOf("ANN", "12-22-26", "08:00"),
                                                          recordOf("CY", "12-22-26", "10:00")}));
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 5 \r\n");
}

TEST_F(CatchUpRun, ACallLoggedAgainAfterAFullHistoryWentRoundIsCaughtUpAtItsLaterCopy) {
  // X Y Z W X V with the caller count 3 and a run after each call: the
  // first five runs leave Z W X, each counting its call. The sixth records
  // V alone, whether X's second copy is the last call or V follows it.
  const char* const names[] = {"X", "Y", "Z", "W", "X", "V"};
  const char* const times[] = {"08:00", "09:00", "10:00", "11:00", "08:00", "12:00"};
  std::string log;
  writeFile(path("count.dat"), "12-22-2026\r\n 0 \r\n");
  std::remove(path("MORVELT.TMP").c_str());
  for (int i = 0; i < 6; ++i) {
    // X's second copy is the same call logged again, byte for byte.
    log += logonCall(i == 4 ? 1 : i + 1, names[i], "12-22-26", times[i]);
    writeFile(path("CALLERS.LOG"), log);
    const RunOutcome run = runIn("talvenor.cfg");
    EXPECT_EQ(run.warnings, std::vector<std::string>{}) << "run " << i + 1;
    EXPECT_EQ(run.failures, std::vector<std::string>{}) << "run " << i + 1;
    // A run again finds no call since, at the later copy too.
    EXPECT_EQ(runIn("talvenor.cfg").warnings, std::vector<std::string>{}) << "run " << i + 1;
  }
  EXPECT_EQ(readFile(path("MORVELT.TMP")),
            testing::crlf({recordOf("W", "12-22-26", "11:00"), recordOf("X", "12-22-26", "08:00"),
                           recordOf("V", "12-22-26", "12:00")}));
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 6 \r\n");
}

TEST_F(CatchUpRun, IdenticalCallsAreDistinctCallsRecordedAndCountedOnceEach) {
  // Calls whose record lines are the same (a redial in the same minute,
  // the sysop's test calls), each followed by one run, plain or with
  // --new-calls-only, and at the end a run by hand: the count is the calls
  // logged, the history as runs after each leave it.
  const auto call = [](int number, const char* name, const char* time) {
    return logonCall(number, name, "12-22-26", time);
  };
  struct Case {
    const char* what;
    std::string callerCount;
    std::vector<std::string> calls;
    std::vector<std::string> history;
  };
  const Case cases[] = {
      {"a redial in the same minute",
       "3",
       {call(1, "ANN", "08:00"), call(2, "ANN", "08:00")},
       {recordOf("ANN", "12-22-26", "08:00")}},
      {"the sysop's test calls, which are all listed",
       "3",
       {call(1, "SYSOP", "08:00"), call(2, "SYSOP", "08:00"), call(3, "SYSOP", "08:00")},
       {recordOf("SYSOP", "12-22-26", "08:00"), recordOf("SYSOP", "12-22-26", "08:00"),
        recordOf("SYSOP", "12-22-26", "08:00")}},
      {"a repeat of a call the history has trimmed",
       "2",
       {call(1, "ANN", "08:00"), call(2, "BOB", "09:00"), call(3, "CY", "10:00"),
        call(1, "ANN", "08:00")},
       {recordOf("CY", "12-22-26", "10:00"), recordOf("ANN", "12-22-26", "08:00")}},
      {"a repeat a caller count apart, byte for byte",
       "2",
       {call(1, "ANN", "08:00"), call(2, "BOB", "09:00"), call(1, "ANN", "08:00"),
        call(2, "BOB", "09:00")},
       {recordOf("ANN", "12-22-26", "08:00"), recordOf("BOB", "12-22-26", "09:00")}},
  };
  for (const Case& c : cases) {
    for (const RunMode mode : {RunMode::kAfterCall, RunMode::kNewCallsOnly}) {
      const std::string what =
          std::string(c.what) + (mode == RunMode::kNewCallsOnly ? ", --new-calls-only" : "");
      writeFile(path("talvenor.cfg"),
                testing::configBytes({.callerCount = c.callerCount, .excluded = {"Sysop"}}));
      std::remove(path("MORVELT.TMP").c_str());
      std::remove(path("MORVELT.POS").c_str());
      writeFile(path("count.dat"), "12-22-2026\r\n 0 \r\n");
      std::string log;
      for (const std::string& next : c.calls) {
        log += next;
        writeFile(path("CALLERS.LOG"), log);
        const RunOutcome run = runIn("talvenor.cfg", mode);
        EXPECT_EQ(run.warnings, std::vector<std::string>{}) << what;
        EXPECT_EQ(run.notes, std::vector<std::string>{}) << what;
      }
      const RunOutcome byHand = runIn("talvenor.cfg");
      EXPECT_EQ(byHand.warnings, std::vector<std::string>{}) << what;
      EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf(c.history)) << what;
      EXPECT_EQ(readFile(path("count.dat")),
                "12-22-2026\r\n " + std::to_string(c.calls.size()) + " \r\n")
          << what;
    }
  }
}

TEST_F(CatchUpRun, IdenticalCallsLoggedBeforeOneRunAreEachCaughtUp) {
  writeFile(path("count.dat"), "12-22-2026\r\n 0 \r\n");
  const std::string ann = logonCall(1, "ANN", "12-22-26", "08:00");
  writeFile(path("CALLERS.LOG"), ann);
  runIn("talvenor.cfg");
  // The redial and a third identical call before the next run.
  writeFile(path("CALLERS.LOG"), ann + logonCall(2, "ANN", "12-22-26", "08:00") +
                                     logonCall(3, "ANN", "12-22-26", "08:00"));
  const RunOutcome run = runIn("talvenor.cfg");
  EXPECT_EQ(run.warnings, std::vector<std::string>{"recorded 1 call that no earlier run had "
                                                   "recorded (CALLERS.LOG lines 5-8)"});
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 3 \r\n");
  EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("ANN", "12-22-26", "08:00")}));
}

TEST_F(CatchUpRun, AHistoryChangedByHandMakesTheRunFindItsCallByTheNewestLine) {
  writeFile(path("count.dat"), "12-22-2026\r\n 0 \r\n");
  const std::string log =
      logonCall(1, "ANN", "12-22-26", "08:00") + logonCall(2, "BOB", "12-22-26", "09:00");
  writeFile(path("CALLERS.LOG"), log);
  runIn("talvenor.cfg");
  ASSERT_TRUE(testing::exists(path("MORVELT.POS")));
  // The sysop puts ANN's line back as the newest: the place of BOB's call no
  // longer goes with the history, so BOB's call is caught up.
  writeFile(path("MORVELT.TMP"), testing::crlf({recordOf("ANN", "12-22-26", "08:00")}));
  writeFile(path("CALLERS.LOG"), log + logonCall(3, "CY", "12-22-26", "10:00"));
  const RunOutcome run = runIn("talvenor.cfg");
  EXPECT_EQ(run.warnings, std::vector<std::string>{"recorded 1 call that no earlier run had "
                                                   "recorded (CALLERS.LOG lines 5-8)"});
  EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("ANN", "12-22-26", "08:00"),
                                                          recordOf("BOB", "12-22-26", "09:00"),
                                                          recordOf("CY", "12-22-26", "10:00")}));
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 3 \r\n");
}

TEST_F(CatchUpRun, APlaceACrashLeftEmptyOrGarbledLosesNoCallAndCountsNoneTwice) {
  // MORVELT.POS is not flushed to disk before its rename, so a power
  // failure may leave it missing, empty, zeroed, cut short or the run
  // before's. Runs recorded ANN and BOB; then, with such a place, a run
  // again and a run after two more calls end exactly as with the place
  // intact: no call lost, none counted twice.
  const std::string ann = logonCall(1, "ANN", "12-22-26", "08:00");
  const std::string bob = logonCall(2, "BOB", "12-22-26", "09:00");
  const std::string later =
      logonCall(3, "CY", "12-22-26", "10:00") + logonCall(4, "DEE", "12-22-26", "11:00");
  writeFile(path("count.dat"), "12-22-2026\r\n 0 \r\n");
  writeFile(path("CALLERS.LOG"), ann);
  runIn("talvenor.cfg");
  const std::string runBefore = readFile(path("MORVELT.POS"));
  writeFile(path("CALLERS.LOG"), ann + bob);
  runIn("talvenor.cfg");
  const std::string history = readFile(path("MORVELT.TMP"));
  const std::string count = readFile(path("count.dat"));
  const std::string place = readFile(path("MORVELT.POS"));
  ASSERT_EQ(count, "12-22-2026\r\n 2 \r\n");

  struct Outcome {
    std::vector<std::string> warnings;
    std::string history;
    std::string count;
    std::string place;
    std::string bulletin;
  };
  // The board as the runs left it, with `left` at MORVELT.POS (nothing for
  // none), and one run over `log`.
  const auto runWith = [&](const std::optional<std::string>& left, const std::string& log) {
    writeFile(path("CALLERS.LOG"), log);
    writeFile(path("MORVELT.TMP"), history);
    writeFile(path("count.dat"), count);
    std::remove(path("MORVELT.POS").c_str());
    if (left) writeFile(path("MORVELT.POS"), *left);
    std::remove(path("LASTCALL.BBS").c_str());
    const RunOutcome run = runIn("talvenor.cfg");
    EXPECT_EQ(run.failures, std::vector<std::string>{});
    return Outcome{run.warnings, readFile(path("MORVELT.TMP")), readFile(path("count.dat")),
                   readFile(path("MORVELT.POS")), readFile(path("LASTCALL.BBS"))};
  };
  const Outcome again = runWith(place, ann + bob);
  const Outcome caughtUp = runWith(place, ann + bob + later);
  EXPECT_EQ(again.history, history);
  EXPECT_EQ(again.count, count);
  EXPECT_EQ(caughtUp.warnings, std::vector<std::string>{"recorded 1 call that no earlier run had "
                                                        "recorded (CALLERS.LOG lines 9-12)"});
  EXPECT_EQ(caughtUp.history, testing::crlf({recordOf("BOB", "12-22-26", "09:00"),
                                             recordOf("CY", "12-22-26", "10:00"),
                                             recordOf("DEE", "12-22-26", "11:00")}));
  EXPECT_EQ(caughtUp.count, "12-22-2026\r\n 4 \r\n");

  const struct {
    const char* what;
    std::optional<std::string> left;
  } kCases[] = {
      {"missing", std::nullopt},
      {"empty", std::string()},
      {"zeroed", std::string(place.size(), '\0')},
      {"cut short", place.substr(0, place.size() / 2)},
      {"the run before's", runBefore},
  };
  for (const auto& c : kCases) {
    for (const auto& [log, expected] :
         {std::pair{ann + bob, &again}, std::pair{ann + bob + later, &caughtUp}}) {
      const Outcome run = runWith(c.left, log);
      const std::string what =
          std::string(c.what) + (log == ann + bob ? ", run again" : ", two calls later");
      EXPECT_EQ(run.warnings, expected->warnings) << what;
      EXPECT_EQ(visible(run.history), visible(expected->history)) << what;
      EXPECT_EQ(run.count, expected->count) << what;
      EXPECT_EQ(visible(run.place), visible(expected->place)) << what;
      EXPECT_EQ(visible(run.bulletin), visible(expected->bulletin)) << what;
    }
  }
}

// Reads `before` for its first `readings` readings, then `after`: midnight
// between two looks at the clock.
class SteppingClock : public platform::Clock {
 public:
  SteppingClock(platform::LocalTime before, platform::LocalTime after, int readings)
      : before_(before), after_(after), left_(readings) {}
  platform::LocalTime now() override { return left_-- > 0 ? before_ : after_; }

 private:
  platform::LocalTime before_;
  platform::LocalTime after_;
  int left_;
};

TEST_F(CatchUpRun, MidnightDuringARunCountsAndStoresUnderTheRunsOwnDay) {
  // A call caught up and the run's own, both of 12-22, by a run whose clock
  // passes midnight after any number of its readings: the day's count goes
  // on under 12-22, where both calls belong.
  const platform::LocalTime late = testing::moment(2026, 12, 22, 23, 59, 58, 0);
  const platform::LocalTime early = testing::moment(2026, 12, 23, 0, 0, 0, 0);
  for (int readings = 1; readings <= 6; ++readings) {
    writeFile(path("CALLERS.LOG"), logonCall(1, "ANN", "12-22-26", "23:00") +
                                       logonCall(2, "BOB", "12-22-26", "23:30") +
                                       logonCall(3, "CY", "12-22-26", "23:50"));
    writeFile(path("MORVELT.TMP"), testing::crlf({recordOf("ANN", "12-22-26", "23:00")}));
    std::remove(path("MORVELT.POS").c_str());
    writeFile(path("count.dat"), "12-22-2026\r\n 6 \r\n");
    SteppingClock clock(late, early, readings);
    const RunOutcome run = runIn("talvenor.cfg", RunMode::kAfterCall, &clock);
    EXPECT_EQ(run.failures, std::vector<std::string>{}) << readings;
    EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 8 \r\n") << readings;
    const std::string bulletin = readFile(path("LASTCALL.BBS"));
    EXPECT_NE(bulletin.find("@X0ELast Processed at 23:59:58 On 12-22-2026\r\n"), std::string::npos)
        << readings;
    EXPECT_NE(bulletin.find("@X0A   8   Calls Received Since Midnight"), std::string::npos)
        << readings;
  }
  // The first run after midnight starts the new day with its own call.
  writeFile(path("CALLERS.LOG"),
            readFile(path("CALLERS.LOG")) + logonCall(4, "DEE", "12-23-26", "00:01"));
  FixedClock after(early);
  runIn("talvenor.cfg", RunMode::kAfterCall, &after);
  EXPECT_EQ(readFile(path("count.dat")), "12-23-2026\r\n 1 \r\n");
}

TEST_F(CatchUpRun, NodesWhoseClocksDifferCountEveryCallIntoTheLatestDay) {
  // Two machines share the board and take turns, a call and a run each:
  // one clock ten minutes fast, or one machine five hours behind (another
  // time zone), across midnight. The day counted never goes back, so no
  // run starts it again but the first of the new day, and every call after
  // that is counted into it.
  struct Case {
    const char* what;
    int behindMinutes;  // of the second machine
    int runs;
    int stepMinutes;
  };
  const Case cases[] = {
      {"one clock ten minutes fast", 10, 20, 1},
      {"a time zone five hours behind", 300, 24, 15},
  };
  for (const Case& c : cases) {
    writeFile(path("count.dat"), "12-22-2026\r\n 0 \r\n");
    std::remove(path("MORVELT.TMP").c_str());
    std::remove(path("MORVELT.POS").c_str());
    std::string log;
    std::string latestDay = "12-22-2026";
    int countedInLatest = 0;
    for (int i = 0; i < c.runs; ++i) {
      // The first machine's clock from 23:50 (the fast one) or 23:00 on.
      const int start = c.behindMinutes == 10 ? 23 * 60 + 50 : 23 * 60;
      int minutes = start + i * c.stepMinutes - (i % 2 == 1 ? c.behindMinutes : 0);
      if (c.behindMinutes == 10 && i % 2 == 0) minutes += 10;  // the fast one
      const int day = minutes >= 24 * 60 ? 23 : 22;
      minutes %= 24 * 60;
      const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
      const std::string date = "12-" + std::to_string(day) + "-2026";
      // Each call is logged at its machine's time, and its run follows.
      log += logonCall(i + 1, "CALLER " + std::to_string(i), "12-" + std::to_string(day) + "-26",
                       two(minutes / 60) + ":" + two(minutes % 60));
      writeFile(path("CALLERS.LOG"), log);
      FixedClock clock(testing::moment(2026, 12, day, minutes / 60, minutes % 60, 0, 0));
      const RunOutcome run = runIn("talvenor.cfg", RunMode::kAfterCall, &clock);
      EXPECT_EQ(run.failures, std::vector<std::string>{}) << c.what;
      if (date > latestDay) {
        latestDay = date;
        countedInLatest = 0;
      }
      ++countedInLatest;
      EXPECT_EQ(readFile(path("count.dat")),
                latestDay + "\r\n " + std::to_string(countedInLatest) + " \r\n")
          << c.what << ", run " << i + 1;
    }
    EXPECT_EQ(latestDay, "12-23-2026") << c.what;
  }
}

TEST_F(CatchUpRun, ALogStartedAfreshIsRecordedWholeAndTheWarningSaysSo) {
  writeFile(path("count.dat"), "12-22-2026\r\n 0 \r\n");
  writeFile(path("CALLERS.LOG"), logonCall(1, "ANN", "12-22-26", "08:00"));
  runIn("talvenor.cfg");
  // The board starts a new log; three calls come before the next run.
  writeFile(path("CALLERS.LOG"), logonCall(1, "BOB", "12-22-26", "09:00") +
                                     logonCall(2, "CY", "12-22-26", "10:00") +
                                     logonCall(3, "DEE", "12-22-26", "11:00"));
  const RunOutcome run = runIn("talvenor.cfg");
  EXPECT_EQ(run.warnings,
            std::vector<std::string>{"recorded 2 calls that no earlier run had recorded "
                                     "(CALLERS.LOG lines 1-8): CALLERS.LOG is a new log, no call "
                                     "of it the history's newest and every one later"});
  EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("BOB", "12-22-26", "09:00"),
                                                          recordOf("CY", "12-22-26", "10:00"),
                                                          recordOf("DEE", "12-22-26", "11:00")}));
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 4 \r\n");

  // A new log that holds a call older than the history's newest line (a
  // log brought back, a clock set back) is no new log: its last call alone.
  writeFile(path("CALLERS.LOG"), logonCall(1, "EVE", "12-22-26", "12:00") +
                                     logonCall(2, "OLD", "12-21-26", "07:00") +
                                     logonCall(3, "FAY", "12-22-26", "13:00"));
  const RunOutcome mixed = runIn("talvenor.cfg");
  EXPECT_EQ(mixed.warnings, std::vector<std::string>{});
  EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("CY", "12-22-26", "10:00"),
                                                          recordOf("DEE", "12-22-26", "11:00"),
                                                          recordOf("FAY", "12-22-26", "13:00")}));
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 5 \r\n");
}

TEST_F(CatchUpRun, ALogWithoutACallChangesNothingUnlessTheRunIsAPlainOne) {
  for (const std::string& log : {std::string(), testing::crlf({"  Caller Number 1"})}) {
    writeFile(path("CALLERS.LOG"), log);
    writeFile(path("MORVELT.TMP"), testing::crlf({recordOf("ANN", "12-22-26", "08:00")}));
    writeFile(path("count.dat"), "12-22-2026\r\n 4 \r\n");
    for (const RunMode mode : {RunMode::kNewCallsOnly, RunMode::kFill}) {
      if (mode == RunMode::kFill) std::remove(path("MORVELT.TMP").c_str());
      auto start = testing::snapshot(dir_.path());
      start.erase("MORVELT.LCK");
      const RunOutcome run = runIn("talvenor.cfg", mode);
      EXPECT_EQ(run.notes,
                std::vector<std::string>{"CALLERS.LOG holds no call; nothing was changed"})
          << visible(log);
      EXPECT_EQ(run.warnings, std::vector<std::string>{}) << visible(log);
      auto after = testing::snapshot(dir_.path());
      after.erase("MORVELT.LCK");
      EXPECT_EQ(after, start) << visible(log);
    }
    // A plain run lists a call with empty fields and counts it, as ever.
    writeFile(path("MORVELT.TMP"), testing::crlf({recordOf("ANN", "12-22-26", "08:00")}));
    const RunOutcome plain = runIn("talvenor.cfg");
    EXPECT_EQ(plain.warnings, std::vector<std::string>{"CALLERS.LOG holds no logon line, so the "
                                                       "bulletin lists a call with empty fields"});
    EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("ANN", "12-22-26", "08:00"),
                                                            R"("","","","",0,"",0,0,0,"","")"}));
    EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 5 \r\n");
  }
}

TEST_F(CatchUpRun, NewCallsOnlyChangesNothingWhenNoCallCameSince) {
  writeFile(path("CALLERS.LOG"), logonCall(1, "ANN", "12-22-26", "08:00"));
  writeFile(path("MORVELT.TMP"), testing::crlf({recordOf("ANN", "12-22-26", "08:00")}));
  writeFile(path("count.dat"), "12-22-2026\r\n 4 \r\n");
  const auto before = testing::snapshot(dir_.path());
  const RunOutcome idle = runIn("talvenor.cfg", RunMode::kNewCallsOnly);
  EXPECT_EQ(idle.notes,
            std::vector<std::string>{"no call since the last run; nothing was changed"});
  EXPECT_EQ(idle.warnings, std::vector<std::string>{});
  EXPECT_EQ(idle.failures, std::vector<std::string>{});
  // The lock file stays between runs; nothing else is new or changed.
  auto after = testing::snapshot(dir_.path());
  after.erase("MORVELT.LCK");
  EXPECT_EQ(after, before);

  // A call since: the run goes on as without the option.
  writeFile(path("CALLERS.LOG"),
            readFile(path("CALLERS.LOG")) + logonCall(2, "BOB", "12-22-26", "09:00"));
  const RunOutcome busy = runIn("talvenor.cfg", RunMode::kNewCallsOnly);
  EXPECT_EQ(busy.notes, std::vector<std::string>{});
  EXPECT_EQ(readFile(path("MORVELT.TMP")), testing::crlf({recordOf("ANN", "12-22-26", "08:00"),
                                                          recordOf("BOB", "12-22-26", "09:00")}));
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 5 \r\n");
}

TEST_F(CatchUpRun, FillRecordsTheNewestCallsIntoAnEmptyHistoryAndCountsNone) {
  std::string log;
  const char* const names[] = {"ANN", "BOB", "CY", "DEE", "EVE"};
  for (int i = 0; i < 5; ++i) {
    log += logonCall(i + 1, names[i], "12-22-26", "0" + std::to_string(i) + ":00");
  }
  writeFile(path("CALLERS.LOG"), log);
  writeFile(path("count.dat"), "12-22-2026\r\n 4 \r\n");
  const RunOutcome fill = runIn("talvenor.cfg", RunMode::kFill);
  EXPECT_EQ(fill.failures, std::vector<std::string>{});
  EXPECT_EQ(fill.warnings, std::vector<std::string>{});
  const std::string filled =
      testing::crlf({recordOf("CY", "12-22-26", "02:00"), recordOf("DEE", "12-22-26", "03:00"),
                     recordOf("EVE", "12-22-26", "04:00")});
  EXPECT_EQ(readFile(path("MORVELT.TMP")), filled);
  EXPECT_EQ(readFile(path("count.dat")), "12-22-2026\r\n 4 \r\n");
  const std::string bulletin = readFile(path("LASTCALL.BBS"));
  EXPECT_NE(bulletin.find("EVE"), std::string::npos);
  EXPECT_LT(bulletin.find("EVE"), bulletin.find("CY"));

  // A history that holds calls is never filled again.
  const auto before = testing::snapshot(dir_.path());
  const RunOutcome again = runIn("talvenor.cfg", RunMode::kFill);
  EXPECT_EQ(again.notes, std::vector<std::string>{"MORVELT.TMP already holds calls; --fill only "
                                                  "fills an empty history, so nothing was "
                                                  "changed"});
  EXPECT_EQ(testing::snapshot(dir_.path()), before);
}

}  // namespace
}  // namespace talvenor
