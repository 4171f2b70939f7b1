/*
 * Checks the date and time texts against clocks fixed at chosen moments, comparing padding,
 * rounding and carries with exact strings.
 */
#include "textio/clock_text.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "test_support.h"

namespace talvenor {
namespace {

using platform::FixedClock;

using testing::moment;

TEST(DateText, MonthDayAndFourDigitYear) {
  struct Case {
    platform::LocalTime t;
    const char* expected;
  };
  // Two rows hold 50 and 99 hundredths, enough to round a time up, and still expect the date as
  // read.
  const Case kCases[] = {
      {moment(1994, 3, 7, 12, 0, 0, 0), "03-07-1994"},
      {moment(1993, 12, 21, 0, 0, 0, 0), "12-21-1993"},
      {moment(2026, 12, 22, 13, 5, 9, 50), "12-22-2026"},
      {moment(2000, 1, 1, 23, 59, 59, 99), "01-01-2000"},
      {moment(2099, 10, 31, 0, 0, 0, 0), "10-31-2099"},
  };
  for (const auto& c : kCases) {
    FixedClock clock(c.t);
    EXPECT_EQ(dateText(clock), c.expected) << c.expected;
  }
}

TEST(TimeText, RoundsToTheNearestSecond) {
  struct Case {
    int hour, minute, second, hundredths;
    const char* expected;
  };
  // Rows at 49 and 50 hundredths pin the threshold; 00:00:59.50 carries into the minute only,
  // 12:59:59.50 into the hour, and 23:59:59.60 wraps to zero.
  static const Case kCases[] = {
      {13, 5, 9, 50, "13:05:10"},   {13, 5, 9, 49, "13:05:09"},   {13, 5, 9, 0, "13:05:09"},
      {12, 59, 59, 49, "12:59:59"}, {12, 59, 59, 50, "13:00:00"}, {9, 59, 59, 99, "10:00:00"},
      {23, 59, 59, 60, "00:00:00"}, {23, 59, 59, 49, "23:59:59"}, {0, 0, 0, 0, "00:00:00"},
      {0, 0, 59, 50, "00:01:00"},   {1, 2, 3, 4, "01:02:03"},     {10, 10, 10, 75, "10:10:11"},
  };
  // The failure message prints the input fields because some rows share an expected text, such as
  // "13:05:09".
  for (const auto& c : kCases) {
    FixedClock clock(moment(1993, 12, 21, c.hour, c.minute, c.second, c.hundredths));
    EXPECT_EQ(timeText(clock), c.expected)
        << c.hour << ":" << c.minute << ":" << c.second << "." << c.hundredths;
  }
}

// Why: the time that rounds past midnight keeps the date of its own reading.
TEST(TimeText, MidnightRoundingLeavesTheDateAlone) {
  FixedClock clock(moment(1993, 12, 31, 23, 59, 59, 60));
  EXPECT_EQ(dateText(clock), "12-31-1993");
  EXPECT_EQ(timeText(clock), "00:00:00");
}

}  // namespace
}  // namespace talvenor
