#include "scan/log_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "history/caller_record.h"
#include "run/console.h"
#include "test_support.h"
#include "textio/input_channel.h"

namespace talvenor {
namespace {

using testing::crlf;
using testing::exists;

constexpr const char* kTiFile = "ti7.wrk";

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

std::string number(float v) { return std::to_string(v); }

// Every field of the record, in file order.
std::string describe(const CallerRecord& r) {
  return "name=" + shown(r.name) + " speed=" + shown(r.speed) + " node=" + shown(r.node) +
         " date=" + shown(r.date) + " minutes=" + number(r.minutes) + " status=" +
         shown(r.status) + " uploads=" + number(r.uploads) + " downloads=" +
         number(r.downloads) + " messages=" + number(r.messages) + " city=" + shown(r.city) +
         " time=" + shown(r.time);
}

std::string processingScreen(std::string_view line) {
  return "PROCESSING" + std::string(9, '.') + "\n\n" + std::string(line) + "\n";
}

const std::string kJaneLine = "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL";

// A CallerRecord to expect, written with designated initializers: every
// field left out is an empty text or 0.
struct Expected {
  std::string name{};
  std::string speed{};
  std::string node{};
  std::string date{};
  float minutes = 0.0f;
  std::string status{};
  float uploads = 0.0f;
  float downloads = 0.0f;
  float messages = 0.0f;
  std::string city{};
  std::string time{};

  CallerRecord record() const {
    CallerRecord r;
    r.name = name;
    r.speed = speed;
    r.node = node;
    r.date = date;
    r.minutes = minutes;
    r.status = status;
    r.uploads = uploads;
    r.downloads = downloads;
    r.messages = messages;
    r.city = city;
    r.time = time;
    return r;
  }
};

// What the logon line above puts in an empty call.
CallerRecord jane() {
  return Expected{.name = "JANE Q ROE",
                  .speed = "14400",
                  .node = " 3",
                  .date = "03-14-94",
                  .city = "ELM CREEK, IL",
                  .time = "21:07"}
      .record();
}

const std::vector<std::string> kExcerpt = {
    "*************************************************",
    "  Caller Number 40",
    "03-14-94  20:31  (1) AL SMITH (2400) (X) RIVERTON",
    "  (U) NOTES.TXT",
    "  Minutes on line:  12",
    "  Call ended Abnormally",
    "*************************************************",
    "  Caller Number 41",
    "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL",
    "  (D) GAMES.ZIP",
    "  (D) Offers.TXT",
    "  (D) TOOLS.ZIP",
    "  Message Left: To AL SMITH",
    "  Minutes on line:  45",
    "  Call ended Normally",
};

class LogScannerTest : public testing::InTempDirTest {
 protected:
  LogScannerTest() : console_(false, [this](std::string_view bytes) { out_.append(bytes); }) {}

  // Scans the log bytes into a fresh call, with a fresh console transcript.
  CallerRecord scan(const std::string& bytes) {
    out_.clear();
    CallerRecord call;
    LogScanner scanner(console_, kTiFile);
    InputChannel log = InputChannel::fromBytes(bytes, "CALLERS.LOG");
    scanner.scan(log, call);
    EXPECT_TRUE(log.atEnd());
    EXPECT_FALSE(exists(path(kTiFile)));
    return call;
  }

  std::string transcript() {
    console_.flush();
    return out_;
  }

  std::string out_;
  Console console_;
};

TEST_F(LogScannerTest, ExcerptLeavesTheLastCallsFacts) {
  const CallerRecord call = scan(crlf(kExcerpt));
  CallerRecord expected = jane();
  expected.minutes = 45.0f;
  expected.status = "N";
  expected.uploads = 0.0f;
  expected.downloads = 2.0f;
  expected.messages = 1.0f;
  EXPECT_EQ(describe(call), describe(expected));
  EXPECT_EQ(shown(transcript()),
            shown(processingScreen("03-14-94  20:31  (1) AL SMITH (2400) (X) RIVERTON") +
                  processingScreen(kJaneLine)));
}

// Why: a call that lacks a minutes or status line keeps the earlier call's
// values; the call header resets only the three counters.
TEST_F(LogScannerTest, ExcerptWithoutItsLastTwoLinesKeepsTheEarlierCallsMinutesAndStatus) {
  std::vector<std::string> lines = kExcerpt;
  lines.resize(lines.size() - 2);
  const CallerRecord call = scan(crlf(lines));
  CallerRecord expected = jane();
  expected.minutes = 12.0f;
  expected.status = "A";
  expected.downloads = 2.0f;
  expected.messages = 1.0f;
  EXPECT_EQ(describe(call), describe(expected));
}

TEST_F(LogScannerTest, EmptyLogLeavesTheStartValues) {
  EXPECT_EQ(describe(scan("")), describe(CallerRecord{}));
  EXPECT_EQ(transcript(), "");
}

struct ScanCase {
  const char* what;
  std::string log;
  Expected expected;
  std::string transcript;
};

// Each log is scanned by itself, from an empty call.
const ScanCase kMarkerCases[] = {
    {"lower-case caller number resets nothing", crlf({"  (D) A.ZIP", "  caller number 41"}),
     {.downloads = 1}, ""},
    {"lower-case (d) is not counted", crlf({"  (d) a.zip"}), {}, ""},
    {"Caller without Number resets nothing", crlf({"  (D) A.ZIP", "  Caller 41"}),
     {.downloads = 1}, ""},
    {"TAB before (D)", crlf({"\t(D) A.ZIP"}), {}, ""},
    {"TAB before Caller Number", crlf({"  (D) A.ZIP", "\tCaller Number 41"}), {.downloads = 1}, ""},
    {"Off inside a file name", crlf({"  (D) TakeOff.ZIP", "  (U) A.ZIP"}), {.uploads = 1}, ""},
    {"Off in a call header", crlf({"  (D) A.ZIP", "  Caller Number 41 Off"}), {.downloads = 1}, ""},
    {"OFF and off do not ignore a line", crlf({"  (D) OFFICE.ZIP", "  (D) office.zip"}),
     {.downloads = 2}, ""},
    {"Normally with trailing spaces", crlf({"  Call ended Normally   "}), {.status = "N"}, ""},
    {"Abnormally with trailing spaces", crlf({"  Call ended Abnormally  "}), {.status = "A"}, ""},
    {"Normally with a full stop", crlf({"  Call ended Abnormally", "  Call ended Normally."}),
     {.status = "A"}, ""},
    {"nine asterisks, then Normally", crlf({"*********  Call ended Normally"}), {}, ""},
    {"eight asterisks, then Normally", crlf({"******** Call ended Normally"}), {.status = "N"}, ""},
    {"a download line ending with Abnormally", crlf({"  (D) Abnormally"}), {.status = "A"}, ""},
    {"Off and Normally", crlf({"  Logged Off Normally"}), {.status = "N"}, ""},
    {"lower-case normally", crlf({"  Call ended normally"}), {}, ""},
    {"a rule of dashes is a logon line", crlf({"----------------------"}),
     {.name = "---", .node = "", .date = "--------", .city = "---", .time = "-----"},
     processingScreen("----------------------")},
    {"column 3 counts before leading spaces are removed",
     crlf({" " + kJaneLine}), {}, ""},
    {"a dash in column 2 is not a logon line", crlf({"3-14-94  21:07  (3) JANE Q ROE"}), {}, ""},
    {"lower-case minutes is not a minutes line", crlf({"  minutes on line:  12"}), {}, ""},
    {"Minutes followed by other words", crlf({"Minutes online today 30"}), {.minutes = 30}, ""},
    {"Message Left needs its colon", crlf({"  Message Left To AL", "  Message Left: To AL"}),
     {.messages = 1}, ""},
};

// How the log's bytes are laid out, not what its lines say.
const ScanCase kFormCases[] = {
    {"LF alone is one line, tested once",
     "  (D) A.ZIP\n  (D) B.ZIP\n  Call ended Normally\n", {.downloads = 1}, ""},
    {"byte 26 ends the log", "  (D) A.ZIP\r\n\x1a  (D) B.ZIP\r\n  Call ended Normally\r\n",
     {.downloads = 1}, ""},
    {"byte 26 inside a line", "  (D) A.ZIP\r\n  Call ended Normally\x1a  \r\n",
     {.status = "N", .downloads = 1}, ""},
    {"a last line without a line end", "  (D) A.ZIP\r\n  Call ended Normally",
     {.status = "N", .downloads = 1}, ""},
    {"a last logon line without a line end", kJaneLine,
     {.name = "JANE Q ROE",
      .speed = "14400",
      .node = " 3",
      .date = "03-14-94",
      .city = "ELM CREEK, IL",
      .time = "21:07"},
     processingScreen(kJaneLine)},
    {"Off beyond column 100", crlf({"  (D) " + std::string(120, 'X') + "Off.ZIP", "  (U) A"}),
     {.uploads = 1}, ""},
    {"a line of 600 characters ending with Abnormally",
     crlf({"  (D) " + std::string(584, 'X') + "Abnormally"}), {.status = "A"}, ""},
    {"a lone CR gives an empty line", "\r\r\n  (D) A.ZIP\r\n", {.downloads = 1}, ""},
};

TEST_F(LogScannerTest, MarkersAreComparedExactlyAndInOrder) {
  for (const ScanCase& c : kMarkerCases) {
    const CallerRecord call = scan(c.log);
    EXPECT_EQ(describe(call), describe(c.expected.record())) << c.what << ": " << shown(c.log);
    EXPECT_EQ(shown(transcript()), shown(c.transcript)) << c.what;
  }
}

TEST_F(LogScannerTest, LogLayoutDecidesWhatALineIs) {
  for (const ScanCase& c : kFormCases) {
    const CallerRecord call = scan(c.log);
    EXPECT_EQ(describe(call), describe(c.expected.record())) << c.what << ": " << shown(c.log);
    EXPECT_EQ(shown(transcript()), shown(c.transcript)) << c.what;
  }
}

// Why: "Off" anywhere drops the whole line, so a caller from a town holding
// it never replaces the previous logon line's fields.
TEST_F(LogScannerTest, LogonLineOfACityHoldingOffIsNotParsed) {
  const CallerRecord call = scan(crlf({"  Caller Number 41", kJaneLine, "  (D) A.ZIP",
                                       "  Caller Number 42",
                                       "03-14-94  22:15  (2) AL SMITH (2400) (X) Offton",
                                       "  (U) B.ZIP", "  Call ended Normally"}));
  CallerRecord expected = jane();
  expected.status = "N";
  expected.uploads = 1.0f;
  EXPECT_EQ(describe(call), describe(expected));
  EXPECT_EQ(transcript(), processingScreen(kJaneLine));
}

}  // namespace
}  // namespace talvenor
