#include "scan/logon_line_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "history/caller_record.h"
#include "run/console.h"
#include "textio/run_failure.h"

namespace talvenor {
namespace {

// A text in brackets with its control bytes spelled out, so that leading
// and trailing spaces and line ends show in a failure message.
std::string shown(std::string_view t) {
  std::string out = "[";
  for (const char ch : t) {
    switch (ch) {
      case '\r': out += "<CR>"; break;
      case '\n': out += "<LF>"; break;
      case '\t': out += "<TAB>"; break;
      case '\x1a': out += "<26>"; break;
      default: out += ch;
    }
  }
  return out + "]";
}

// The six fields the parser sets, in one line.
std::string logonFields(const CallerRecord& call) {
  return "date=" + shown(call.date) + " time=" + shown(call.time) + " node=" + shown(call.node) +
         " name=" + shown(call.name) + " speed=" + shown(call.speed) + " city=" + shown(call.city);
}

std::string processingScreen(std::string_view line) {
  return "PROCESSING" + std::string(9, '.') + "\n\n" + std::string(line) + "\n";
}

class LogonLineParserTest : public ::testing::Test {
 protected:
  LogonLineParserTest() : console_(false, [this](std::string_view bytes) { out_.append(bytes); }) {}

  std::string transcript() {
    console_.flush();
    return out_;
  }

  std::string out_;
  Console console_;
  LogonLineParser parser_{console_};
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
    {"03-15-94  07:50  (4) AL SMITH (2400E) RIVERTON", "03-15-94", "07:50", " 4", "AL SMITH", "2400",
     "AL SMITH (2400E) RIVERTON"},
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
    {"03-15-94  08:40  (1234) CY DAY (2400) (X) TOWN", "03-15-94", "08:40", "1234", "CY DAY", "2400",
     "TOWN"},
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
    CallerRecord expected;
    expected.date = c.date;
    expected.time = c.time;
    expected.node = c.node;
    expected.name = c.name;
    expected.speed = c.speed;
    expected.city = c.city;
    EXPECT_EQ(logonFields(call), logonFields(expected)) << shown(c.line);
  }
}

TEST_F(LogonLineParserTest, OverwritesTheSixFieldsAndLeavesTheRestAlone) {
  CallerRecord call;
  call.name = "EARLIER NAME";
  call.speed = "2400";
  call.city = "EARLIER TOWN";
  call.minutes = 12.0f;
  call.status = "A";
  call.uploads = 1.0f;
  call.downloads = 2.0f;
  call.messages = 3.0f;
  parser_.parse("03-15-94  08:20  (5) NOBODY AT ALL", call);
  CallerRecord expected;
  expected.date = "03-15-94";
  expected.time = "08:20";
  expected.node = " 5";
  expected.name = "NOBODY AT ALL";
  expected.city = "NOBODY AT ALL";
  EXPECT_EQ(logonFields(call), logonFields(expected));
  EXPECT_EQ(call.minutes, 12.0f);
  EXPECT_EQ(call.status, "A");
  EXPECT_EQ(call.uploads, 1.0f);
  EXPECT_EQ(call.downloads, 2.0f);
  EXPECT_EQ(call.messages, 3.0f);
}

// Why: a short logon line asks a text operation for a negative count, and
// that ends the run, with the line still on the screen.
TEST_F(LogonLineParserTest, ShortLinesThatRunOutOfCharactersEndTheRun) {
  const char* const kFailing[] = {
      "03-14-94  21:07  (3)",  // 20 characters, ")" at column 20
      "03-14-94 21:07",        // 14 characters, no node text at all
      "03-14-94  21:07  (x5",  // 20 characters, a digit at column 20
      "------------------",    // 18 characters
  };
  for (const char* line : kFailing) {
    out_.clear();
    CallerRecord call;
    EXPECT_THROW(parser_.parse(line, call), RunFailure) << shown(line);
    EXPECT_EQ(transcript(), processingScreen(line)) << shown(line);
  }
}

TEST_F(LogonLineParserTest, ShowsTheProcessingScreenWithTheLineExactlyAsRead) {
  const std::string first = "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL";
  const std::string second = "03-15-94  08:20  (5) NOBODY\tAT ALL   ";
  CallerRecord call;
  parser_.parse(first, call);
  parser_.parse(second, call);
  EXPECT_EQ(shown(transcript()),
            shown("PROCESSING.........\n"
                  "\n"
                  "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL\n"
                  "PROCESSING.........\n"
                  "\n"
                  "03-15-94  08:20  (5) NOBODY\tAT ALL   \n"));
}

}  // namespace
}  // namespace talvenor
