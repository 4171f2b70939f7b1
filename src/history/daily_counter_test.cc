#include "history/daily_counter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/run_failure.h"
#include "test_support.h"
#include "textio/clock_text.h"

namespace talvenor {
namespace {

using platform::FixedClock;

using testing::InTempDirTest;
using testing::moment;
using testing::readFile;
using testing::snapshot;
using testing::visible;
using testing::writeFile;

// One call counted as a run counts it: the file read, the day it counts
// into, the count after the call, the file replaced.
float countThisCall(platform::Clock& clock) {
  const DailyCounter::Stored stored = DailyCounter::read();
  const std::string day = DailyCounter::countingDay(stored, dateText(clock));
  const float count = DailyCounter::countAfter(stored, day, 1);
  DailyCounter::store(day, count);
  return count;
}

class DailyCounterTest : public InTempDirTest {
 protected:
  FixedClock piDay{moment(1994, 3, 14, 21, 7, 0, 0)};
};

TEST_F(DailyCounterTest, SeventhRunOfTheDayWritesTheSeventeenByteFile) {
  writeFile(path("count.dat"), "03-14-1994\r\n 6 \r\n");
  EXPECT_EQ(countThisCall(piDay), 7.0f);
  const std::string expected = {0x30, 0x33, 0x2D, 0x31, 0x34, 0x2D, 0x31, 0x39, 0x39,
                                0x34, 0x0D, 0x0A, 0x20, 0x37, 0x20, 0x0D, 0x0A};
  EXPECT_EQ(readFile(path("count.dat")), expected);
}

// Whatever the stored date and count, the file afterwards holds the clock's
// date and the new count, and nothing else is left in the directory (the
// replacement is written beside the file and renamed over it).
TEST_F(DailyCounterTest, CountsFromTheStoredDateAndCount) {
  struct Case {
    std::string stored;
    float expectedCount;
  };
  static const Case kCases[] = {
      {"03-14-1994\r\n 6 \r\n", 7},
      {"03-14-1994\r\n 11 \r\n", 12},             // written " 12 "
      {"03-14-94\r\n 6 \r\n", 1},                 // a two-digit year is another date
      {"03-13-1994\r\n 40 \r\n", 1},              // the day before
      {"0\r\n0\r\n", 1},                          // the starter file
      {"   03-14-1994   \r\n 3 \r\n", 4},         // spaces around the date are not part of it
      {"\"03-14-1994\"\r\n 3 \r\n", 4},           // a quoted date reads as its text
      {"03-14-1994,9\r\n", 10},                   // one line with both fields
      {"03-14-1994\r\n 6 \r\nleft over\r\n", 7},  // later lines are dropped
      // Written by hand with a Unix editor: LF ends the lines too.
      {"03-14-1994\n 6 \n", 7},
      {"0\n0\n", 1},
      {"03-14-1994\n8", 9},
  };
  for (const Case& c : kCases) {
    writeFile(path("count.dat"), c.stored);
    EXPECT_EQ(countThisCall(piDay), c.expectedCount) << visible(c.stored);
    const std::string countText = std::to_string(static_cast<int>(c.expectedCount));
    const std::map<std::string, std::string> expectedDir = {
        {"count.dat", "03-14-1994\r\n " + countText + " \r\n"}};
    EXPECT_EQ(snapshot(dir_.path()), expectedDir) << visible(c.stored);
  }
}

TEST_F(DailyCounterTest, SameDateTwiceAfterAnEarlierDateGivesOneThenTwo) {
  writeFile(path("count.dat"), "03-13-1994\r\n 25 \r\n");
  EXPECT_EQ(countThisCall(piDay), 1.0f);
  EXPECT_EQ(readFile(path("count.dat")), "03-14-1994\r\n 1 \r\n");
  EXPECT_EQ(countThisCall(piDay), 2.0f);
  EXPECT_EQ(readFile(path("count.dat")), "03-14-1994\r\n 2 \r\n");
}

TEST_F(DailyCounterTest, NewDateStartsAgainAtOne) {
  writeFile(path("count.dat"), "03-14-1994\r\n 2 \r\n");
  FixedClock nextDay{moment(1994, 3, 15, 0, 0, 1, 0)};
  EXPECT_EQ(countThisCall(nextDay), 1.0f);
  EXPECT_EQ(readFile(path("count.dat")), "03-15-1994\r\n 1 \r\n");
}

// The day counted only moves forward: a stored day later than the clock's
// is counted into and kept; an earlier one, or a text that is no day of
// the form MM-DD-YYYY, starts the clock's day again.
TEST_F(DailyCounterTest, ALaterStoredDayIsCountedIntoAndKept) {
  struct Case {
    std::string stored;
    std::string after;
  };
  static const Case kCases[] = {
      {"03-15-1994\r\n 6 \r\n", "03-15-1994\r\n 7 \r\n"},  // the next day
      {"01-01-1995\r\n 2 \r\n", "01-01-1995\r\n 3 \r\n"},  // next year, an earlier month
      {"04-01-1994\r\n 2 \r\n", "04-01-1994\r\n 3 \r\n"},  // next month, an earlier day
      {"12-31-1993\r\n 9 \r\n", "03-14-1994\r\n 1 \r\n"},  // last year, a later month
      {"03-15-94\r\n 6 \r\n", "03-14-1994\r\n 1 \r\n"},    // a two-digit year is no day
      {"03-15-199X\r\n 6 \r\n", "03-14-1994\r\n 1 \r\n"},
  };
  for (const Case& c : kCases) {
    writeFile(path("count.dat"), c.stored);
    countThisCall(piDay);
    EXPECT_EQ(readFile(path("count.dat")), c.after) << visible(c.stored);
  }
}

// A counter file that does not give a text and a number stops the run and
// is left exactly as it was; a missing one is not created.
TEST_F(DailyCounterTest, UnreadableFileFailsAndStaysAsItWas) {
  struct Case {
    const char* label;
    bool present;
    std::string stored;
    std::string failure;
  };
  // The first run of a board stops here until the sysop makes the file; the
  // stop line says where it was looked for and how to make it.
  const Case kCases[] = {
      {"missing", false, "",
       "cannot open count.dat in " + std::filesystem::current_path().string() +
           ": No such file or directory (on a new board, create it with: printf "
           "'0\\r\\n0\\r\\n' > count.dat; on a share, check first that it is mounted)"},
      {"empty", true, "",
       "count.dat line 1: cannot read a text field: no data left (read past the end)"},
      {"date line alone", true, "03-14-1994\r\n",
       "count.dat line 2: cannot read a number field: no data left (read past the end)"},
      {"date without line end", true, "03-14-1994",
       "count.dat line 1: cannot read a number field: no data left (read past the end)"},
      {"end mark after the date", true, "03-14-1994\r\n\x1a 6 \r\n",
       "count.dat line 2: cannot read a number field: no data left (read past the end)"},
  };
  for (const Case& c : kCases) {
    if (c.present) writeFile(path("count.dat"), c.stored);
    const auto before = snapshot(dir_.path());
    EXPECT_EQ(testing::failureOf([&] { countThisCall(piDay); }), c.failure) << c.label;
    EXPECT_EQ(snapshot(dir_.path()), before) << c.label << ": " << visible(c.stored);
    std::remove(path("count.dat").c_str());
  }
}

}  // namespace
}  // namespace talvenor
