#include "history/history_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/history_file.h"
#include "history/history_updater.h"
#include "test_support.h"

namespace talvenor {
namespace {

using testing::crlf;
using testing::visible;

CallerRecord caller(const std::string& name, int minutes) {
  return CallerRecord{.name = name,
                      .speed = "14400",
                      .node = " 1",
                      .date = "12-22-26",
                      .minutes = static_cast<float>(minutes),
                      .status = "N",
                      .city = "OAK HILL, WV",
                      .time = "10:00"};
}

// Call after call, the table holds what the run's own update of the whole
// history gives, over random calls of few callers (so that repeats, an
// excluded caller's copies and a full history come often), every caller
// count from 0 up, and histories found in the run's form or not.
TEST(HistoryTable, RecordsEachCallAsTheRunsUpdateOfTheWholeHistory) {
  const std::vector<std::string> found = {
      "",
      crlf({R"("OLD","2400"," 2","11-30-26",7,"N",0,0,0,"LAGOS","08:00")"}),
      // Blank lines, trailing spaces, no last line end: not the run's form.
      "\r\n"
      R"("OLD","2400"," 2","11-30-26",7,"N",0,0,0,"LAGOS","08:00")"
      "  \r\n\r\n" +
          HistoryFile::recordLineOf(caller("ANN", 1)),
      // Longer than a small caller count keeps.
      crlf({HistoryFile::recordLineOf(caller("ANN", 1)),
            HistoryFile::recordLineOf(caller("SYSOP", 2)),
            HistoryFile::recordLineOf(caller("SYSOP", 2)),
            HistoryFile::recordLineOf(caller("BOB", 1)),
            HistoryFile::recordLineOf(caller("CY", 3))}),
  };
  int compared = 0;
  for (int seed = 1; seed <= 400; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    const auto pick = [&random](int n) {
      return std::uniform_int_distribution<int>(0, n - 1)(random);
    };
    RunConfig config;
    config.callerCount = static_cast<float>(pick(6));
    config.exclusionNames = {"Sysop"};
    const std::string& start = found[static_cast<std::size_t>(seed) % found.size()];
    HistoryTable table(start, config);
    std::string expected = start;
    std::string calls;
    for (int i = 0; i < 30; ++i) {
      static const char* const kNames[] = {"ANN", "BOB", "CY", "SYSOP", "sysop", ""};
      const CallerRecord call = caller(kNames[pick(6)], 1 + pick(3));
      calls += HistoryFile::recordLineOf(call) + "\n";
      table.record(call);
      expected = HistoryUpdater::recordInMemory(expected, call, config);
      ASSERT_EQ(visible(table.bytes()), visible(expected))
          << "seed " << seed << ", caller count " << config.callerCount << ", found\n"
          << visible(start) << "\ncalls\n"
          << calls;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 400 * 30);
}

TEST(HistoryTable, TellsWhenItHoldsTheFoundHistoryAgain) {
  RunConfig config;
  config.callerCount = 3;
  const auto line = [](const char* name) { return HistoryFile::recordLineOf(caller(name, 1)); };
  // Z W X, then Y Z W X go round the full history back to Z W X.
  HistoryTable table(crlf({line("Z"), line("W"), line("X")}), config);
  EXPECT_TRUE(table.holdsFound());
  table.record(caller("Y", 1));
  EXPECT_FALSE(table.holdsFound());
  for (const char* name : {"Z", "W"}) table.record(caller(name, 1));
  EXPECT_FALSE(table.holdsFound());
  table.record(caller("X", 1));
  EXPECT_TRUE(table.holdsFound());
  // A repeat of a line it holds changes nothing.
  table.record(caller("W", 1));
  EXPECT_TRUE(table.holdsFound());
  table.record(caller("V", 1));
  EXPECT_EQ(table.bytes(), crlf({line("W"), line("X"), line("V")}));
  table.reset();
  EXPECT_EQ(table.bytes(), crlf({line("Z"), line("W"), line("X")}));
}

}  // namespace
}  // namespace talvenor
