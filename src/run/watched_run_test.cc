#include "run/watched_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace talvenor {
namespace {

using namespace std::string_literals;

TEST(FinishedCall, OnlyAStatusLineLastMeansTheCallIsOver) {
  const struct {
    std::string tail;
    bool finished;
  } cases[] = {
      {"  Minutes on line:  12\r\n  Call ended Normally\r\n", true},
      {"  Call ended Abnormally\r\n", true},
      // Blank lines, spaces, an end mark and NULs after it change nothing.
      {"  Call ended Normally   \r\n\r\n   \r\n\x1a", true},
      {"  Call ended Normally\r\n\0\0\r\n"s, true},
      {"  Call ended Normally", true},
      // LF or CR alone end lines too.
      {"  Call ended Normally\n\n", true},
      {"  Call ended Abnormally\r\r", true},
      // A call under way: its logon line, or anything after the status line.
      {"  Call ended Normally\r\n12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL\r\n",
       false},
      {"  Call ended Normally\r\n*************************************************\r\n", false},
      {"  Call ended normally\r\n", false},
      {"  Normally the caller\r\nleft a line\r\n", false},
      {"", false},
      {"\r\n  \r\n\x1a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(endsWithFinishedCall(c.tail), c.finished) << c.tail;
  }
}

// A log that changes at given looks: each wait moves time on by the plan's
// look interval, and a look tells the size the log had by then.
struct ScriptedLog {
  // Milliseconds since the start at which the log grew by one byte.
  std::vector<int> growths;
  int now = 0;
  int runs = 0;
  std::vector<int> runStarts;

  LogLook look() const {
    LogLook look{true, 0, 0};
    for (const int at : growths) {
      if (at <= now) ++look.size;
    }
    return look;
  }
  WatchedRunSteps steps() {
    return {[this]() -> std::optional<LogLook> {
              runStarts.push_back(now);
              ++runs;
              return look();
            },
            [this] { return look(); }, [this](int milliseconds) { now += milliseconds; }};
  }
};

TEST(WatchedRun, RunsAgainUntilTheLogStaysAsItWasAfterARun) {
  WatchedRunPlan plan;
  plan.quietMilliseconds = 100;
  plan.lookMilliseconds = 10;
  const struct {
    const char* what;
    std::vector<int> growths;
    int runs;
  } cases[] = {
      {"no change after the run", {}, 1},
      {"one change while the service ran", {5}, 2},
      // A burst closer together than the quiet time: one more run, after it.
      {"a burst 20 ms apart", {5, 25, 45, 65, 85, 105}, 2},
      {"a second burst while the service waited", {5, 25, 200, 220}, 3},
      // A change after the quiet time is the path unit's to see.
      {"a change once the service ended", {150}, 1},
  };
  for (const auto& c : cases) {
    ScriptedLog log;
    log.growths = c.growths;
    const WatchedRunOutcome outcome = runWhileLogChanges(plan, log.steps());
    EXPECT_EQ(outcome.runs, c.runs) << c.what;
    EXPECT_EQ(log.runs, c.runs) << c.what;
    EXPECT_FALSE(outcome.changedAfterLast) << c.what;
    // Every change before the end was seen by a run that started after it.
    for (const int at : c.growths) {
      if (at < log.now - plan.quietMilliseconds) {
        EXPECT_LE(at, log.runStarts.back()) << c.what;
      }
    }
  }
}

TEST(WatchedRun, ALogThatNeverStaysQuietGetsBoundedRuns) {
  WatchedRunPlan plan;
  plan.passes = 10;
  plan.quietMilliseconds = 100;
  plan.lookMilliseconds = 10;
  plan.longestWaitMilliseconds = 1000;
  ScriptedLog log;
  for (int at = 5; at < 100000; at += 20) log.growths.push_back(at);
  const WatchedRunOutcome outcome = runWhileLogChanges(plan, log.steps());
  EXPECT_EQ(outcome.runs, 10);
  EXPECT_TRUE(outcome.changedAfterLast);
  // Each run waited at most the longest wait before the next.
  for (std::size_t i = 1; i < log.runStarts.size(); ++i) {
    EXPECT_LE(log.runStarts[i] - log.runStarts[i - 1], plan.longestWaitMilliseconds);
  }
}

TEST(WatchedRun, ARunThatStoppedBeforeTheLogIsNotRepeated) {
  WatchedRunPlan plan;
  int runs = 0;
  int waits = 0;
  const WatchedRunOutcome outcome =
      runWhileLogChanges(plan, {[&runs]() -> std::optional<LogLook> {
                                  ++runs;
                                  return std::nullopt;
                                },
                                [] { return LogLook{}; }, [&waits](int) { ++waits; }});
  EXPECT_EQ(outcome.runs, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(waits, 0);
}

}  // namespace
}  // namespace talvenor
