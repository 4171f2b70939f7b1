#include "scan/logon_line_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "board/caller_record.h"
#include "platform/run_failure.h"
#include "test_support.h"

namespace talvenor {
namespace {

using testing::describe;
using testing::visible;

class LogonLineParserTest : public ::testing::Test {
 protected:
  LogonLineParser parser_;
};

struct LogonCase {
  const char* line;
  const char* date;
  const char* time;
  const char* node;
  const char* name;
  const char* speed;
  const char* city;
};

const LogonCase kLogonCases[] = {
    // One-digit node.
    {"03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL", "03-14-94", "21:07", " 3",
     "JANE Q ROE", "14400", "ELM CREEK, IL"},
    // Two-digit node, final E.
    {"03-14-94  21:42  (12) JOHN DOE (9600E) (X) RIVERTON", "03-14-94", "21:42", "12", "JOHN DOE",
     "9600", "RIVERTON"},
    // Three-digit node keeps its last two digits; the speed is cut to 8.
    {"03-15-94  00:05  (123) MAY FOX (14400/ARQ) (X)  LAKE CITY", "03-15-94", "00:05", "23",
     "MAY FOX", "14400/AR", "LAKE CITY"},
    // One closing parenthesis after the name: the city is the whole cleaned text.
    {"03-15-94  07:50  (4) AL SMITH (2400E) RIVERTON", "03-15-94", "07:50", " 4", "AL SMITH",
     "2400", "AL SMITH (2400E) RIVERTON"},
    // A ")" at column 4 of the trimmed name text; the one at column 5 stays.
    {"03-15-94  08:10  (3) ZED)) NOW (1200) (X) TOWN", "03-15-94", "08:10", " 3", ") NOW", "1200",
     "(X) TOWN"},
    // The close-mark passes look at columns 1 to 4 only.
    {"03-15-94  08:11  (3) ABCD) X (1200) (X) TOWN", "03-15-94", "08:11", " 3", "ABCD) X", "1200",
     "(X) TOWN"},
    // Two close-mark matches with the count held.
    {"03-15-94  08:12  (3)) ) ANN (300) (X) TOWN", "03-15-94", "08:12", " 3", ") ANN", "300",
     "(X) TOWN"},
    // No "(": no speed, the city is the whole cleaned text.
    {"03-15-94  08:20  (5) NOBODY AT ALL", "03-15-94", "08:20", " 5", "NOBODY AT ALL", "",
     "NOBODY AT ALL"},
    // A speed of a lone E goes entirely.
    {"03-15-94  08:30  (6) BO LEE (E) (X) TOWN", "03-15-94", "08:30", " 6", "BO LEE", "", "TOWN"},
    // Only one final E goes.
    {"03-15-94  08:31  (6) BO LEE (9600EE) (X) TOWN", "03-15-94", "08:31", " 6", "BO LEE", "9600E",
     "TOWN"},
    // A lower-case final e stays.
    {"03-15-94  08:32  (6) BO LEE (9600e) (X) TOWN", "03-15-94", "08:32", " 6", "BO LEE", "9600e",
     "TOWN"},
    // Four digits stay whole.
    {"03-15-94  08:40  (1234) CY DAY (2400) (X) TOWN", "03-15-94", "08:40", "1234", "CY DAY",
     "2400", "TOWN"},
    // The node passes stop at a last digit; "(" at column 1 empties the name.
    {"03-15-94  08:50  (7)(2400) (X) TOWN", "03-15-94", "08:50", "7)(2", "", "2400", "TOWN"},
    // Nothing beyond column 62 is looked at.
    {"03-15-94  09:00  (2) KIM LOW (2400) (X) A VERY LONG TOWN NAME THAT RUNS ON", "03-15-94",
     "09:00", " 2", "KIM LOW", "2400", "A VERY LONG TOWN NAME"},
    // A rule of 22 dashes.
    {"----------------------", "--------", "-----", "", "---", "", "---"},
    // A two-character node text that begins with a space is left as it is.
    {"03-15-94  08:55  ( 7) AB (1200) (X) TOWN", "03-15-94", "08:55", " 7", "AB", "1200", "TOWN"},
    // 21 characters: the shortest kind of line with a node and no digit at
    // column 20 that still completes.
    {"03-14-94  21:07  (3) ", "03-14-94", "21:07", " 3", "", "", ""},
};

TEST_F(LogonLineParserTest, CutsEachLineIntoItsSixFields) {
  for (const LogonCase& c : kLogonCases) {
    CallerRecord call;
    parser_.parse(c.line, call);
    const CallerRecord expected{.name = c.name,
                                .speed = c.speed,
                                .node = c.node,
                                .date = c.date,
                                .city = c.city,
                                .time = c.time};
    EXPECT_EQ(describe(call), describe(expected)) << visible(c.line);
    // The statistics' reading of the line gives the same four fields.
    LogonLineParser::CallerOfLine caller;
    LogonLineParser::parseCaller(c.line, caller);
    EXPECT_EQ(caller.date, c.date) << visible(c.line);
    EXPECT_EQ(caller.time, c.time) << visible(c.line);
    EXPECT_EQ(caller.node, c.node) << visible(c.line);
    EXPECT_EQ(caller.name, c.name) << visible(c.line);
  }
}

TEST_F(LogonLineParserTest, OverwritesTheSixFieldsAndLeavesTheRestAlone) {
  CallerRecord call = CallerRecord{.name = "EARLIER NAME",
                                   .speed = "2400",
                                   .minutes = 12,
                                   .status = "A",
                                   .uploads = 1,
                                   .downloads = 2,
                                   .messages = 3,
                                   .city = "EARLIER TOWN"};
  parser_.parse("03-15-94  08:20  (5) NOBODY AT ALL", call);
  // All six are overwritten, the speed with nothing; the rest stays.
  const CallerRecord expected{.name = "NOBODY AT ALL",
                              .node = " 5",
                              .date = "03-15-94",
                              .minutes = 12,
                              .status = "A",
                              .uploads = 1,
                              .downloads = 2,
                              .messages = 3,
                              .city = "NOBODY AT ALL",
                              .time = "08:20"};
  EXPECT_EQ(describe(call), describe(expected));
}

// Why: a short logon line asks a text operation for a negative count, and
// that ends the run; the stop line says which field the line was too short
// for.
TEST_F(LogonLineParserTest, ShortLinesThatRunOutOfCharactersEndTheRun) {
  static const struct {
    const char* line;
    const char* failure;
  } kCases[] = {
      // 20 characters, ")" at column 20: the name window is ")".
      {"03-14-94  21:07  (3)",
       "logon line too short: it ends with the node at column 20, before any name"},
      // 14 characters, no node text at all.
      {"03-14-94 21:07", "logon line too short: no node number in columns 19 to 21"},
      // 20 characters, a digit at column 20.
      {"03-14-94  21:07  (x5",
       "logon line too short: it ends with the node at column 20, before any name"},
      // 18 characters.
      {"------------------", "logon line too short: no node number in columns 19 to 21"},
  };
  for (const auto& c : kCases) {
    CallerRecord call;
    EXPECT_EQ(testing::failureOf([&] { parser_.parse(c.line, call); }), c.failure)
        << visible(c.line);
  }
}

}  // namespace
}  // namespace talvenor
