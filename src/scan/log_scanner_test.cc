#include "scan/log_scanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board/caller_record.h"
#include "test_support.h"
#include "textio/input_channel.h"

namespace talvenor {
namespace {

using testing::crlf;
using testing::describe;
using testing::exists;
using testing::processingScreen;
using testing::visible;

constexpr const char* kTiFile = "ti7.wrk";

const std::string kJaneLine = "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL";

// What the logon line above puts in an empty call.
CallerRecord jane() {
  return CallerRecord{.name = "JANE Q ROE",
                      .speed = "14400",
                      .node = " 3",
                      .date = "03-14-94",
                      .city = "ELM CREEK, IL",
                      .time = "21:07"};
}

const std::vector<std::string> kExcerpt = [] {
  std::vector<std::string> lines = testing::alSmithCall();
  const std::vector<std::string> jane = testing::janeRoeCall();
  lines.insert(lines.end(), jane.begin(), jane.end());
  return lines;
}();

struct ScanCase {
  const char* what;
  std::string log;
  CallerRecord expected;
  std::string transcript;
};

class LogScannerTest : public testing::InTempDirTest {
 protected:
  // Scans the log bytes into a fresh call, with a fresh console transcript.
  CallerRecord scan(const std::string& bytes) {
    screen_.clear();
    CallerRecord call;
    LogScanner scanner(screen_.console(), &record_,
                       [this](const std::string& line) { warnings_.push_back(line); });
    InputChannel log = InputChannel::fromBytes(bytes, "CALLERS.LOG");
    scanner.scan(log, call);
    EXPECT_TRUE(log.atEnd());
    EXPECT_FALSE(exists(path(kTiFile)));
    return call;
  }

  std::string transcript() { return screen_.flushed(); }

  // Each log is scanned by itself, from an empty call.
  void check(const ScanCase& c) {
    const CallerRecord call = scan(c.log);
    EXPECT_EQ(describe(call), describe(c.expected)) << c.what << ": " << visible(c.log);
    EXPECT_EQ(visible(transcript()), visible(c.transcript)) << c.what;
  }

  testing::CapturedConsole screen_{false};
  StopRecord record_{WorkFiles::forStation("7")};
  std::vector<std::string> warnings_;
};

TEST_F(LogScannerTest, ExcerptLeavesTheLastCallsFacts) {
  const CallerRecord call = scan(crlf(kExcerpt));
  EXPECT_EQ(describe(call), describe(testing::janeRoe()));
  EXPECT_EQ(visible(transcript()),
            visible(processingScreen("03-14-94  20:31  (1) AL SMITH (2400) (X) RIVERTON") +
                    processingScreen(kJaneLine)));
}

// Why: a call that lacks a minutes or status line (a dropped carrier)
// would show the earlier call's minutes and end. The call header starts
// them again with the counters; a log without call headers has only its
// logon lines to part its calls, and keeps the earlier values.
TEST_F(LogScannerTest, CallHeaderStartsTheMinutesAndStatusAgain) {
  std::vector<std::string> withoutEnd = kExcerpt;
  withoutEnd.resize(withoutEnd.size() - 2);
  std::vector<std::string> withoutHeaders;
  for (const std::string& line : withoutEnd) {
    if (line.find("Caller Number") == std::string::npos) withoutHeaders.push_back(line);
  }
  // The header's own line ends nothing: a status on it is still the call's.
  std::vector<std::string> endedOnHeader = {"  Caller Number 40", "  Minutes on line:  12",
                                            "  Caller Number 41 Normally"};
  const CallerRecord janeOnly = [] {
    CallerRecord c = testing::janeRoe();
    c.minutes = 0;
    c.status = "";
    return c;
  }();
  const struct {
    const char* what;
    std::vector<std::string> lines;
    CallerRecord expected;
  } kCases[] = {
      {"the last call without its minutes and status lines", withoutEnd, janeOnly},
      {"the same without call headers", withoutHeaders,
       [] {
         CallerRecord c = testing::janeRoe();
         c.minutes = 12;
         c.status = "A";
         c.uploads = 1;
         return c;
       }()},
      {"a status line that is a call header too", endedOnHeader,
       CallerRecord{.minutes = 12, .status = "N"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(describe(scan(crlf(c.lines))), describe(c.expected)) << c.what;
  }
}

TEST_F(LogScannerTest, TellsEachCallsPlaceInTheLogByLinesAndBytes) {
  // A heading, then calls whose lines end in CR LF, LF or a lone CR, one of
  // them after a byte 26 an editor left, read in pieces of 7 bytes as a
  // file would be: each call runs from its header to the next one's.
  const std::string heading = "BOARD LOG\r\n";
  const std::string first = "  Caller Number 1\r\n" + kJaneLine + "\n  Minutes on line:  4\r";
  const std::string second = "\x1a  Caller Number 2\n" + kJaneLine + "\r\n";
  const std::string last = "  Caller Number 3\r\n" + kJaneLine;
  struct Told : CallListener {
    std::vector<std::vector<std::uint64_t>> places;
    void callEnded(const EndedCall& call) override {
      places.push_back({static_cast<std::uint64_t>(call.firstLine),
                        static_cast<std::uint64_t>(call.lastLine), call.firstByte, call.endByte});
    }
    void lastCallEnded(const CallerRecord&, const CallPlace& place) override {
      places.push_back({place.firstByte, place.endByte});
    }
  } told;
  CallerRecord call;
  LogScanner scanner(screen_.console(), &record_, [](const std::string&) {});
  InputChannel log = InputChannel::fromBytes(heading + first + second + last, "CALLERS.LOG", 7);
  scanner.scan(log, call, &told);
  const std::uint64_t a = heading.size();
  const std::uint64_t b = a + first.size();
  const std::uint64_t c = b + second.size();
  const std::uint64_t end = c + last.size();
  // The byte 26 is dropped from the second call's header line, whose place
  // it starts. The last call is told by its bytes alone.
  EXPECT_EQ(told.places,
            (std::vector<std::vector<std::uint64_t>>{{2, 4, a, b}, {5, 6, b, c}, {c, end}}));
}

TEST_F(LogScannerTest, EmptyLogLeavesTheStartValues) {
  EXPECT_EQ(describe(scan("")), describe(CallerRecord{}));
  EXPECT_EQ(transcript(), "");
}

const ScanCase kMarkerCases[] = {
    {"lower-case caller number resets nothing",
     crlf({"  (D) A.ZIP", "  caller number 41"}),
     {.downloads = 1},
     ""},
    {"lower-case (d) is not counted", crlf({"  (d) a.zip"}), {}, ""},
    {"Caller without Number resets nothing",
     crlf({"  (D) A.ZIP", "  Caller 41"}),
     {.downloads = 1},
     ""},
    {"TAB before (D)", crlf({"\t(D) A.ZIP"}), {}, ""},
    {"TAB before Caller Number", crlf({"  (D) A.ZIP", "\tCaller Number 41"}), {.downloads = 1}, ""},
    {"Off inside a file name", crlf({"  (D) TakeOff.ZIP", "  (U) A.ZIP"}), {.uploads = 1}, ""},
    {"Off in a call header", crlf({"  (D) A.ZIP", "  Caller Number 41 Off"}), {.downloads = 1}, ""},
    {"OFF and off do not ignore a line",
     crlf({"  (D) OFFICE.ZIP", "  (D) office.zip"}),
     {.downloads = 2},
     ""},
    {"Normally with trailing spaces", crlf({"  Call ended Normally   "}), {.status = "N"}, ""},
    {"Abnormally with trailing spaces", crlf({"  Call ended Abnormally  "}), {.status = "A"}, ""},
    {"Normally with a full stop",
     crlf({"  Call ended Abnormally", "  Call ended Normally."}),
     {.status = "A"},
     ""},
    {"nine asterisks, then Normally", crlf({"*********  Call ended Normally"}), {}, ""},
    {"eight asterisks, then Normally", crlf({"******** Call ended Normally"}), {.status = "N"}, ""},
    {"a download line ending with Abnormally", crlf({"  (D) Abnormally"}), {.status = "A"}, ""},
    {"Off and Normally", crlf({"  Logged Off Normally"}), {.status = "N"}, ""},
    {"lower-case normally", crlf({"  Call ended normally"}), {}, ""},
    {"a rule of dashes is a logon line",
     crlf({"----------------------"}),
     {.name = "---", .node = "", .date = "--------", .city = "---", .time = "-----"},
     processingScreen("----------------------")},
    {"column 3 counts before leading spaces are removed", crlf({" " + kJaneLine}), {}, ""},
    {"a dash in column 2 is not a logon line", crlf({"3-14-94  21:07  (3) JANE Q ROE"}), {}, ""},
    {"lower-case minutes is not a minutes line", crlf({"  minutes on line:  12"}), {}, ""},
    {"Minutes followed by other words", crlf({"Minutes online today 30"}), {.minutes = 30}, ""},
    {"Message Left needs its colon",
     crlf({"  Message Left To AL", "  Message Left: To AL"}),
     {.messages = 1},
     ""},
};

// How the log's bytes are laid out, not what its lines say.
const ScanCase kFormCases[] = {
    {"LF alone ends a line, as CR LF and a lone CR do",
     "  (D) A.ZIP\n  (D) B.ZIP\r\n  (D) C.ZIP\r  Call ended Normally\n",
     {.status = "N", .downloads = 3},
     ""},
    {"LF then CR is two line ends, the second line empty",
     "  (D) A.ZIP\n\r  (D) B.ZIP\n\r",
     {.downloads = 2},
     ""},
    {"a call appended with LF to a log of CR LF is read line by line",
     "  Caller Number 1\r\n  (D) A.ZIP\r\n  Caller Number 2\n  (U) B.ZIP\n  (U) C.ZIP\n",
     {.uploads = 2},
     ""},
    {"bytes 26 at the very end end the log",
     "  (D) A.ZIP\r\n  (D) B.ZIP\x1a\x1a\x1a",
     {.downloads = 2},
     ""},
    // Why: an editor's end mark left in the log would hide every call the
    // board appended after it, for ever.
    {"a byte 26 with more log after it is dropped",
     "  (D) A.ZIP\r\n\x1a  (D) B.ZIP\r\n  Call ended Nor\x1amally\r\n\x1a\x1a",
     {.status = "N", .downloads = 2},
     ""},
    {"byte 26 inside a line",
     "  (D) A.ZIP\r\n  Call ended Normally\x1a  \r\n",
     {.status = "N", .downloads = 1},
     ""},
    {"a last line without a line end",
     "  (D) A.ZIP\r\n  Call ended Normally",
     {.status = "N", .downloads = 1},
     ""},
    {"a last logon line without a line end", kJaneLine, jane(), processingScreen(kJaneLine)},
    {"Off beyond column 100",
     crlf({"  (D) " + std::string(120, 'X') + "Off.ZIP", "  (U) A"}),
     {.uploads = 1},
     ""},
    {"a line of 600 characters ending with Abnormally",
     crlf({"  (D) " + std::string(584, 'X') + "Abnormally"}),
     {.status = "A"},
     ""},
    {"a lone CR gives an empty line", "\r\r\n  (D) A.ZIP\r\n", {.downloads = 1}, ""},
};

TEST_F(LogScannerTest, MarkersAreComparedExactlyAndInOrder) {
  for (const ScanCase& c : kMarkerCases) check(c);
}

TEST_F(LogScannerTest, LogLayoutDecidesWhatALineIs) {
  for (const ScanCase& c : kFormCases) check(c);
}

// The logon line as read, its control bytes shown as the bulletin shows them.
TEST_F(LogScannerTest, ShowsTheProcessingScreenWithTheLogonLineExactlyAsRead) {
  const std::string second = "03-15-94  08:20  (5) NOBODY\tAT ALL   ";
  scan(crlf({kJaneLine, "  (D) GAMES.ZIP", second}));
  EXPECT_EQ(visible(transcript()),
            visible("PROCESSING.........\n"
                    "\n"
                    "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL\n"
                    "PROCESSING.........\n"
                    "\n"
                    "03-15-94  08:20  (5) NOBODY?AT ALL   \n"));
}

// Why: a line holding "Off" is ignored whole, so a logon line of a caller
// from Offenbach would leave the call under the previous caller's name,
// city, node and time. A logon line by its columns is ignored only for an
// "Off" standing as a word of its own; every other line keeps the rule.
TEST_F(LogScannerTest, OffInsideAWordOfALogonLineStillGivesTheCall) {
  const struct {
    const char* what;
    std::string line;
    // The caller's fields from the line, or nothing when the line is
    // ignored and JANE Q ROE's call stays.
    std::optional<CallerRecord> parsed;
  } kCases[] = {
      {"a town beginning with Off", "03-14-94  22:15  (2) HANS MUELLER (14400) (X) Offenbach",
       CallerRecord{.name = "HANS MUELLER", .speed = "14400", .node = " 2", .city = "Offenbach"}},
      {"a name beginning with Off", "03-14-94  22:15  (12) Bob Offutt (2400) (X) Omaha, NE",
       CallerRecord{.name = "Bob Offutt", .speed = "2400", .node = "12", .city = "Omaha, NE"}},
      {"a town and its state", "03-14-94  22:15  (123) AL SMITH (9600E) (X) Offerle, KS",
       CallerRecord{.name = "AL SMITH", .speed = "9600", .node = "23", .city = "Offerle, KS"}},
      {"Off ending a word", "03-14-94  22:15  (2) TAKEOff (2400) (X) TOWN",
       CallerRecord{.name = "TAKEOff", .speed = "2400", .node = " 2", .city = "TOWN"}},
      {"Off before a digit", "03-14-94  22:15  (2) Off2 (2400) (X) TOWN",
       CallerRecord{.name = "Off2", .speed = "2400", .node = " 2", .city = "TOWN"}},
      {"Off before a code page 437 letter", "03-14-94  22:15  (2) ANN (2400) (X) Off\x81rth",
       CallerRecord{.name = "ANN", .speed = "2400", .node = " 2", .city = "Off\x81rth"}},
      {"two words holding Off", "03-14-94  22:15  (2) Jo Offutt (2400) (X) Offenbach",
       CallerRecord{.name = "Jo Offutt", .speed = "2400", .node = " 2", .city = "Offenbach"}},
      {"Log Off", "03-14-94  22:15  (2) SYSOP (2400) (X) Log Off", std::nullopt},
      {"Off line", "03-14-94  22:15  (2) SYSOP (2400) (X) Off line", std::nullopt},
      {"Off in parentheses", "03-14-94  22:15  (2) SYSOP (Off) (X) TOWN", std::nullopt},
      {"Offenbach beside a word Off", "03-14-94  22:15  (2) HANS (Off) (X) Offenbach",
       std::nullopt},
      {"no node in parentheses", "03-14-94  22:15  2) HANS MUELLER (14400) (X) Offenbach",
       std::nullopt},
      {"no digit in the node", "03-14-94  22:15  (x) HANS MUELLER (14400) (X) Offenbach",
       std::nullopt},
      {"a letter in the date", "03-1a-94  22:15  (2) HANS MUELLER (14400) (X) Offenbach",
       std::nullopt},
      {"one space after the date", "03-14-94 22:15   (2) HANS MUELLER (14400) (X) Offenbach",
       std::nullopt},
  };
  for (const auto& c : kCases) {
    const CallerRecord call = scan(crlf({"  Caller Number 41", kJaneLine, "  (D) A.ZIP",
                                         "  Caller Number 42", c.line, "  (U) B.ZIP"}));
    CallerRecord expected = jane();
    if (c.parsed) {
      expected = *c.parsed;
      expected.date = "03-14-94";
      expected.time = "22:15";
    }
    expected.uploads = 1.0f;
    EXPECT_EQ(describe(call), describe(expected)) << c.what;
    EXPECT_EQ(visible(transcript()),
              visible(processingScreen(kJaneLine) + (c.parsed ? processingScreen(c.line) : "")))
        << c.what;
  }
}

// Why: the rule of the logon line's columns leaves every other line as it
// was: a download of a file holding "Off" is still not counted, however
// much of a logon line it looks like after column 3.
TEST_F(LogScannerTest, OffInsideAWordStillHidesEveryOtherLine) {
  EXPECT_EQ(describe(scan(crlf({"  (D) Offenbach.ZIP", "  (D) TakeOff.ZIP",
                                "  Message Left: To Bob Offutt", "  (U) Offerle.TXT"}))),
            describe(CallerRecord{}));
}

const std::string kAlLine = "03-14-94  20:31  (1) AL SMITH (2400) (X) RIVERTON";
// Too short for its node: k runs down to -1.
const std::string kShortLine = "03-14-94 21:07";
// 20 characters with ")" in column 20: m runs down to -5.
const std::string kNameless = "03-14-94  21:07  (3)";
const std::string kTooShortForNode = "logon line too short: no node number in columns 19 to 21";
const std::string kTooShortForName =
    "logon line too short: it ends with the node at column 20, before any name";
const std::string kBadMinutes = "the minutes \"1.%\" in columns 21 to 23 are not a number";
const std::string kOverLimit = "a line is longer than 32767 bytes";

// What AL SMITH's logon line and minutes put in an empty call.
CallerRecord alSmith() {
  return CallerRecord{.name = "AL SMITH",
                      .speed = "2400",
                      .node = " 1",
                      .date = "03-14-94",
                      .minutes = 12,
                      .city = "RIVERTON",
                      .time = "20:31"};
}

// `first`, then `count` times `line`, then `last`.
std::vector<std::string> withRepeats(std::vector<std::string> first, const std::string& line,
                                     int count, const std::vector<std::string>& last) {
  first.insert(first.end(), static_cast<std::size_t>(count), line);
  first.insert(first.end(), last.begin(), last.end());
  return first;
}

// The warnings of lines `from` to `to`, each skipped for `reason`.
std::vector<std::string> skipWarnings(int from, int to, const std::string& reason,
                                      std::vector<std::string> after = {}) {
  std::vector<std::string> lines;
  for (int n = from; n <= to; ++n) {
    lines.push_back("CALLERS.LOG line " + std::to_string(n) + " skipped: " + reason);
  }
  lines.insert(lines.end(), after.begin(), after.end());
  return lines;
}

struct UntakenCase {
  const char* what;
  std::vector<std::string> lines;
  CallerRecord expected;              // when the scan completes
  std::vector<std::string> warnings;  // without "talvenor: warning: "
  std::string failure;                // when it stops, else empty
};

// A line the scan cannot take is skipped once a later call header or
// logon line shows that the board went on logging calls; in the last call
// it stops the run at the first such line, as it always did.
const UntakenCase kUntakenCases[] = {
    {"a short logon line, then a call header: the earlier logon line's fields stay",
     {"  Caller Number 40", kAlLine, "  Minutes on line:  12", "  Caller Number 41", kShortLine,
      "  (D) A.ZIP", "  Caller Number 42", "  (U) B.ZIP", "  Call ended Normally"},
     [] {
       CallerRecord c = alSmith();
       c.minutes = 0;
       c.status = "N";
       c.uploads = 1;
       return c;
     }(),
     {"CALLERS.LOG line 5 skipped: " + kTooShortForNode},
     ""},
    {"a logon line too short for its name, then a logon line",
     {kAlLine, kNameless, "  Minutes on line:  45", kJaneLine},
     [] {
       CallerRecord c = jane();
       c.minutes = 45;
       return c;
     }(),
     {"CALLERS.LOG line 2 skipped: " + kTooShortForName},
     ""},
    {"a short logon line in the last call stops the scan",
     {"  Caller Number 40", kAlLine, "  Caller Number 41", kShortLine, "  (D) A.ZIP",
      "  Call ended Normally"},
     {},
     {},
     "CALLERS.LOG line 4: " + kTooShortForNode},
    {"a minutes value that gives no number, then a logon line: the minutes stay",
     {"  Caller Number 40", kAlLine, "  Minutes on line:  12", "  Minutes on line:  1.%",
      kJaneLine},
     [] {
       CallerRecord c = jane();
       c.minutes = 12;
       return c;
     }(),
     {"CALLERS.LOG line 4 skipped: " + kBadMinutes},
     ""},
    {"a minutes value that gives no number, then a call header: the header's 0",
     {"  Caller Number 40", kAlLine, "  Minutes on line:  12", "  Caller Number 41", kJaneLine,
      "  Minutes on line:  1.%", "  Caller Number 42"},
     jane(),
     {"CALLERS.LOG line 6 skipped: " + kBadMinutes},
     ""},
    {"a minutes value that gives no number in the last call stops the scan",
     {kAlLine, "  Minutes on line:  1.%", "  Call ended Normally"},
     {},
     {},
     "CALLERS.LOG line 2: " + kBadMinutes},
    {"a line over the text limit counts for nothing and is skipped",
     {"  Caller Number 40", kAlLine, "  (D) " + std::string(32767, 'X'), "  (D) A.ZIP",
      "  Caller Number 41", "  (D) " + std::string(32761, 'Y') + "Normally", "  (U) B.ZIP",
      kJaneLine},
     [] {
       CallerRecord c = jane();
       c.uploads = 1;
       return c;
     }(),
     {"CALLERS.LOG line 3 skipped: " + kOverLimit, "CALLERS.LOG line 6 skipped: " + kOverLimit},
     ""},
    {"a line over the text limit in the last call stops the scan",
     {kAlLine, "  (D) " + std::string(40000, 'X')},
     {},
     {},
     "CALLERS.LOG line 2: " + kOverLimit},
    {"several lines not taken in the last call: the stop names the first",
     {kAlLine, "  Caller Number 41", kShortLine, "  Minutes on line:  1.%",
      "  (D) " + std::string(40000, 'X')},
     {},
     {},
     "CALLERS.LOG line 3: " + kTooShortForNode},
    {"each line skipped has its own warning, in order",
     {kAlLine, kShortLine, "  Minutes on line:  1.%", kNameless, "  Minutes on line:  12",
      "  Caller Number 41"},
     [] {
       CallerRecord c = alSmith();
       c.minutes = 0;
       return c;
     }(),
     {"CALLERS.LOG line 2 skipped: " + kTooShortForNode,
      "CALLERS.LOG line 3 skipped: " + kBadMinutes,
      "CALLERS.LOG line 4 skipped: " + kTooShortForName},
     ""},
    {"a line not taken, then only a status line and a separator: still the last call",
     {kAlLine, kShortLine, "  Call ended Normally",
      "*************************************************"},
     {},
     {},
     "CALLERS.LOG line 2: " + kTooShortForNode},
    {"a call header holding Off is ignored and shows no later call",
     {kAlLine, kShortLine, "  Caller Number 41 Off"},
     {},
     {},
     "CALLERS.LOG line 2: " + kTooShortForNode},
    {"past the first 100 skipped lines, the rest are told in one warning",
     withRepeats({kAlLine}, kShortLine, 250, {"  Caller Number 41"}),
     [] {
       CallerRecord c = alSmith();
       c.minutes = 0;
       return c;
     }(),
     skipWarnings(2, 101, kTooShortForNode,
                  {"CALLERS.LOG: 150 more lines skipped (the last at line 251)"}),
     ""},
    {"one skipped line past the first 100 is told as one",
     withRepeats({kAlLine}, kShortLine, 101, {kJaneLine}), jane(),
     skipWarnings(2, 101, kTooShortForNode,
                  {"CALLERS.LOG: 1 more line skipped (the last at line 102)"}),
     ""},
    {"the warnings past the first 100 come before a stop in the last call",
     withRepeats(withRepeats({kAlLine}, kShortLine, 150, {"  Caller Number 41"}),
                 "  Minutes on line:  1.%", 120, {}),
     {},
     skipWarnings(2, 101, kTooShortForNode,
                  {"CALLERS.LOG: 50 more lines skipped (the last at line 151)"}),
     "CALLERS.LOG line 153: " + kBadMinutes},
};

TEST_F(LogScannerTest, LinesNotTakenAreSkippedOnlyWhenALaterCallFollows) {
  for (const UntakenCase& c : kUntakenCases) {
    warnings_.clear();
    if (c.failure.empty()) {
      const CallerRecord call = scan(crlf(c.lines));
      EXPECT_EQ(describe(call), describe(c.expected)) << c.what;
    } else {
      CallerRecord call;
      LogScanner scanner(screen_.console(), &record_,
                         [this](const std::string& line) { warnings_.push_back(line); });
      InputChannel log = InputChannel::fromBytes(crlf(c.lines), "CALLERS.LOG");
      EXPECT_EQ(testing::failureOf([&] { scanner.scan(log, call); }), c.failure) << c.what;
      // A stop's record goes with its case.
      record_ = StopRecord(WorkFiles::forStation("7"));
    }
    EXPECT_EQ(warnings_, c.warnings) << c.what;
  }
}

// Why: the screen shows every logon line as it is read, one that is then
// skipped too, and a skipped logon line is never parsed in part.
TEST_F(LogScannerTest, SkippedLogonLineIsShownButChangesNoField) {
  const CallerRecord call = scan(crlf({kAlLine, kNameless, "  Caller Number 41"}));
  EXPECT_EQ(describe(call), describe([] {
              CallerRecord c = alSmith();
              c.minutes = 0;
              return c;
            }()));
  EXPECT_EQ(visible(transcript()),
            visible(processingScreen(kAlLine) + processingScreen(kNameless)));
}

// Why: a failed first read-back leaves the ti file as a stop would find it;
// once the line is skipped the file is a leftover and goes.
TEST_F(LogScannerTest, SkippedMinutesLineLeavesNoTiFile) {
  scan(crlf({kAlLine, "  Minutes on line:  1.%", "  Caller Number 41", "  (D) A.ZIP"}));
  EXPECT_EQ(warnings_, std::vector<std::string>{"CALLERS.LOG line 2 skipped: " + kBadMinutes});
}

// A PROCESSING screen as a terminal gets it.
std::string drawnScreen(const std::string& line) {
  return "\x1b[2J\x1b[10;1H\x1b[96mPROCESSING.........\n\x1b[37m\n" + line + "\n";
}

// Why: on a terminal at most 30 screens a second are drawn, so the scan
// builds a screen only when the console would draw it, and the last one
// always, also when the scan stops. The console reads the clock for every
// kOffersPerTick-th screen offered; here 40 ms pass at each reading, so
// each reading finds a screen due.
TEST_F(LogScannerTest, OnATerminalOnlyTheScreensDrawnAreBuiltAndTheLastAlwaysIs) {
  constexpr int kEvery = Console::kOffersPerTick;
  std::vector<std::string> logon;
  for (int n = 0; n < 2 * kEvery + 5; ++n) {
    logon.push_back("03-14-94  21:07  (3) CALLER " + std::to_string(n) + " (14400) (X) TOWN");
  }
  const std::vector<std::string> stopped = {logon[0], logon[1], logon[2], kShortLine};
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string drawn;
    std::string failure;
  } kCases[] = {
      {"a complete scan", logon,
       drawnScreen(logon[0]) + drawnScreen(logon[kEvery]) + drawnScreen(logon[2 * kEvery]) +
           drawnScreen(logon.back()),
       "(no failure)"},
      {"a stop at the last logon line", stopped, drawnScreen(logon[0]) + drawnScreen(kShortLine),
       "CALLERS.LOG line 4: " + kTooShortForNode},
  };
  for (const auto& c : kCases) {
    testing::CapturedConsole terminal(true);
    std::chrono::steady_clock::time_point now{};
    terminal.console().setTicks([&now] { return now += std::chrono::milliseconds(40); });
    LogScanner scanner(terminal.console(), &record_, [](const std::string&) {});
    InputChannel log = InputChannel::fromBytes(crlf(c.lines), "CALLERS.LOG");
    CallerRecord call;
    EXPECT_EQ(testing::failureOf([&] { scanner.scan(log, call); }), c.failure) << c.what;
    EXPECT_EQ(visible(terminal.flushed()), visible(c.drawn)) << c.what;
  }
}

}  // namespace
}  // namespace talvenor
