// The scan reads a log of hundreds of megabytes at the speed of reading: it
// views lines in large blocks, dispatches on a line's first byte, checks
// each logon line for the parser's failures and parses only the last one
// it keeps. These tests hold it to a straightforward reading of the rules
// (byte by byte, every cut through the text operations, every logon line
// parsed, every minutes text through the ti file) on made-up logs full of
// the rare cases: lone CRs, lone LFs, LF then CR, NULs, bytes 26 in the
// middle and at the end, lines at and over the text limit, logon lines the
// parser fails on and minutes that give no number.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "board/caller_record.h"
#include "platform/file.h"
#include "platform/run_failure.h"
#include "scan/log_scanner.h"
#include "scan/logon_line_parser.h"
#include "test_support.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

using testing::describe;
using testing::visible;
using testing::writeFile;
using text::charsAt;
using text::firstChars;
using text::joinText;
using text::lastChars;
using text::textEquals;
using text::textLength;
using text::toIndex;
using text::toNumber;
using text::trimLeading;
using text::trimTrailing;

constexpr const char* kTiFile = "ti3.wrk";
constexpr std::size_t kLimit = 32767;

// What a scan ends with: the call, or the stop line; the warnings; the
// console transcript.
struct Outcome {
  std::string result;
  std::vector<std::string> warnings;
  std::string transcript;
};

// ---- The rules read straightforwardly.

struct ReferenceLine {
  std::string text;
  bool overLimit;
  int number;
};

// Byte by byte: a NUL is dropped; a CR ends the line, with an LF right
// after it, and so does an LF alone; the data ends at the physical end or at the first of the
// bytes 26 that end the log, and any other byte 26 is read as a NUL.
std::vector<ReferenceLine> referenceLines(const std::string& bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == '\x1a') --end;
  std::vector<ReferenceLine> lines;
  std::size_t i = 0;
  int number = 1;
  while (i < end) {
    const int lineNumber = number;
    std::string line;
    while (i < end) {
      char byte = bytes[i++];
      if (byte == '\x1a') byte = '\0';
      if (byte == '\0') continue;
      if (byte == '\r') {
        ++number;
        if (i < end && bytes[i] == '\n') ++i;
        break;
      }
      if (byte == '\n') {
        ++number;
        break;
      }
      line += byte;
    }
    const bool over = line.size() > kLimit;
    lines.push_back({line.substr(0, kLimit), over, lineNumber});
  }
  return lines;
}

bool isDigit(const std::string& t) {
  for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) {
    if (textEquals(t, digit)) return true;
  }
  return false;
}

// The logon-line parser's steps with texts that each cut makes anew.
void referenceParse(const std::string& line, CallerRecord& call) {
  CallerRecord fields = call;
  // What the line lacks where a cut fails: the node, or a name after it.
  const char* lacking = "no node number in columns 19 to 21";
  try {
    fields.date = firstChars(line, 8);
    std::string node = charsAt(line, 19, 4);
    float k = toNumber(textLength(node));
    for (int pass = 1; pass <= 4; ++pass) {
      if (!isDigit(lastChars(node, 1))) {
        k = k - 1;
        node = firstChars(node, toIndex(k));
      }
    }
    if (textLength(node) == 3) node = lastChars(node, 2);
    if (textLength(node) == 1) node = joinText(" ", node);
    fields.node = node;
    fields.time = charsAt(line, 11, 5);
    lacking = "it ends with the node at column 20, before any name";
    std::string name = charsAt(line, 20, 43);
    float m = toNumber(textLength(name));
    for (int j = 1; j <= 6; ++j) {
      const std::string first = firstChars(name, j);
      if (textEquals(first, ")") || isDigit(first)) m = m - 1;
    }
    name = trimTrailing(trimLeading(lastChars(name, toIndex(m))));
    m = toNumber(textLength(name));
    for (int j = 1; j <= 4; ++j) {
      if (textEquals(charsAt(name, j, 1), ")")) name = lastChars(name, toIndex(m - toNumber(j)));
    }
    const std::string cleaned = name;
    for (int j = 1; j <= toIndex(m); ++j) {
      if (textEquals(charsAt(cleaned, j, 1), "(")) {
        m = toNumber(j - 1);
        break;
      }
    }
    fields.name = trimLeading(trimTrailing(firstChars(cleaned, toIndex(m))));
    std::string speed = charsAt(cleaned, toIndex(m + 2), 8);
    float s = toNumber(textLength(speed));
    for (int j = 1; j <= toIndex(toNumber(textLength(speed))); ++j) {
      if (textEquals(charsAt(speed, j, 1), ")")) {
        s = toNumber(j - 1);
        break;
      }
    }
    speed = firstChars(speed, toIndex(s));
    if (textEquals(lastChars(speed, 1), "E")) speed = firstChars(speed, toIndex(s - 1));
    fields.speed = speed;
    float count = 0;
    float c = toNumber(textLength(cleaned));
    for (int j = 1; j <= textLength(cleaned); ++j) {
      if (textEquals(charsAt(cleaned, j, 1), ")")) {
        count = count + 1;
        if (count == 2) {
          c = c - toNumber(j);
          break;
        }
      }
    }
    fields.city = trimLeading(lastChars(cleaned, toIndex(c)));
  } catch (const RunFailure&) {
    throw RunFailure(std::string("logon line too short: ") + lacking);
  }
  call = fields;
}

// Every minutes text makes the whole round trip through the ti file.
std::optional<std::string> referenceMinutes(const std::string& line, CallerRecord& call) {
  const std::string minutesText = trimTrailing(charsAt(line, 21, 3));
  OutputChannel out = OutputChannel::openForWriting(kTiFile);
  out.writeText(minutesText);
  out.endLine();
  out.close();
  InputChannel in = InputChannel::openForReading(kTiFile);
  float minutes = 0;
  try {
    minutes = in.readNumberField();
  } catch (const RunFailure&) {
    return "the minutes \"" + minutesText + "\" in columns 21 to 23 are not a number";
  }
  in.close();
  platform::removeFile(kTiFile);
  call.minutes = minutes;
  return std::nullopt;
}

Outcome referenceScan(const std::string& bytes) {
  Outcome outcome;
  CallerRecord call;
  struct Untaken {
    int number;
    std::string reason;
  };
  std::vector<Untaken> untaken;
  const auto laterCall = [&] {
    for (const Untaken& u : untaken) {
      outcome.warnings.push_back("CALLERS.LOG line " + std::to_string(u.number) +
                                 " skipped: " + u.reason);
    }
    untaken.clear();
    std::filesystem::remove(kTiFile);
  };
  for (const ReferenceLine& read : referenceLines(bytes)) {
    if (read.overLimit) {
      untaken.push_back({read.number, "a line is longer than 32767 bytes"});
      continue;
    }
    const std::string& line = read.text;
    if (textEquals(firstChars(line, 9), "*********")) continue;
    const std::string untrailed = trimTrailing(line);
    if (textEquals(lastChars(untrailed, 10), "Abnormally")) {
      call.status = "A";
      continue;
    }
    if (textEquals(lastChars(untrailed, 8), "Normally")) {
      call.status = "N";
      continue;
    }
    // "Off" anywhere ignores the line; in a logon line by its columns only
    // an "Off" with no letter, digit or byte above 127 on either side does.
    const auto wordByte = [](const std::string& c) {
      return !c.empty() && (std::isalnum(static_cast<unsigned char>(c[0])) != 0 ||
                            static_cast<unsigned char>(c[0]) >= 128);
    };
    bool logonColumns = textLength(line) >= 20;
    for (int j = 1; j <= 19 && logonColumns; ++j) {
      const std::string shape = charsAt("NN-NN-NN  NN:NN  (N", j, 1);
      const std::string c = charsAt(line, j, 1);
      logonColumns = textEquals(shape, "N") ? isDigit(c) : textEquals(c, shape);
    }
    int afterNode = 20;
    while (logonColumns && isDigit(charsAt(line, afterNode, 1))) ++afterNode;
    logonColumns = logonColumns && textEquals(charsAt(line, afterNode, 1), ")");
    bool ignored = false;
    for (int j = 1; j <= textLength(line); ++j) {
      if (!textEquals(charsAt(line, j, 3), "Off")) continue;
      const bool inWord = j > 1 && wordByte(charsAt(line, j - 1, 1));
      if (!logonColumns || !(inWord || wordByte(charsAt(line, j + 3, 1)))) ignored = true;
    }
    if (ignored) continue;
    const std::string lead = trimLeading(line);
    if (textEquals(firstChars(lead, 13), "Caller Number")) {
      laterCall();
      call.downloads = call.uploads = call.messages = call.minutes = 0;
      call.status = "";
    }
    if (textEquals(firstChars(lead, 3), "(D)")) call.downloads = call.downloads + 1;
    if (textEquals(firstChars(lead, 3), "(U)")) call.uploads = call.uploads + 1;
    if (textEquals(firstChars(lead, 13), "Message Left:")) call.messages = call.messages + 1;
    if (textEquals(charsAt(line, 3, 1), "-")) {
      laterCall();
      outcome.transcript += testing::processingScreen(line);
      try {
        referenceParse(line, call);
      } catch (const RunFailure& failure) {
        untaken.push_back({read.number, failure.what()});
      }
    }
    if (textEquals(firstChars(lead, 7), "Minutes")) {
      if (std::optional<std::string> failure = referenceMinutes(line, call)) {
        untaken.push_back({read.number, *failure});
      }
    }
  }
  outcome.result = untaken.empty() ? describe(call)
                                   : "CALLERS.LOG line " + std::to_string(untaken.front().number) +
                                         ": " + untaken.front().reason;
  return outcome;
}

// ---- The scan itself.

Outcome realScan(InputChannel log) {
  Outcome outcome;
  testing::CapturedConsole screen(false);
  StopRecord record(WorkFiles::forStation("3"));
  LogScanner scanner(screen.console(), &record,
                     [&](const std::string& line) { outcome.warnings.push_back(line); });
  CallerRecord call;
  try {
    scanner.scan(log, call);
    outcome.result = describe(call);
  } catch (const RunFailure& failure) {
    outcome.result = failure.what();
  }
  outcome.transcript = screen.flushed();
  return outcome;
}

// ---- Made-up logs.

class LogMaker {
 public:
  explicit LogMaker(unsigned seed) : dice_(seed) {}

  std::string log(int calls) {
    std::string bytes;
    for (int call = 0; call < calls; ++call) {
      line(bytes, "*************************************************");
      if (roll(10) != 0) line(bytes, pick(kHeaders));
      for (int n = roll(10); n > 0; --n) line(bytes, anyLine());
    }
    if (roll(3) == 0) bytes += std::string(static_cast<std::size_t>(roll(3) + 1), '\x1a');
    return bytes;
  }

 private:
  static constexpr std::string_view kHeaders[] = {"  Caller Number 40", "Caller Number 7",
                                                  "  caller number 8", "\tCaller Number 9",
                                                  "  Caller Number 41 Off"};
  static constexpr std::string_view kLogonLines[] = {
      "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL",
      "03-14-94  21:42  (12) JOHN DOE (9600E) (X) RIVERTON",
      "03-15-94  00:05  (123) MAY FOX (14400/ARQ) (X)  LAKE CITY",
      "03-15-94  07:50  (4) AL SMITH (2400E) RIVERTON",
      "03-15-94  08:12  (3)) ) ANN (300) (X) TOWN",
      "03-15-94  08:50  (7)(2400) (X) TOWN",
      "03-15-94  08:40  (1234) CY DAY (2400) (X) TOWN",
      "03-14-94  22:15  (2) AL SMITH (2400) (X) Offton",
      "03-14-94  22:15  (2) TAKEOff (2400) (X) Off2",
      "03-14-94  22:15  (2) SYSOP (2400) (X) Log Off",
      "03-14-94  22:15  (2) HANS (Off) (X) Offenbach",
      "03-14-94  22:15  (2 HANS (2400) (X) Offenbach",
      "03-14-94  22:15  (12345) Off line",
      "----------------------",
      "03-14-94  21:07  (3) ",
      // The lines the parser fails on.
      "03-14-94  21:07  (3)",
      "03-14-94 21:07",
      "03-14-94  21:07  (x5",
      "------------------",
      "12-",
  };
  static constexpr std::string_view kOtherLines[] = {
      "  (D) GAMES.ZIP",
      "  (U) NOTES.TXT",
      "(D)x",
      "\t(D) TAB.ZIP",
      "  (d) lower.zip",
      "  (D) TakeOff.ZIP",
      "  Message Left: To AL",
      "  Message Left To AL",
      "  Call ended Normally",
      "  Call ended Abnormally",
      "Normally   ",
      "Abnormally",
      "  Call ended Normally.",
      "*********Normally",
      "********Normally",
      "  (D) Abnormally",
      "  Logged Off Normally",
      "Off",
      "Of",
      "  (U) Of course",
      "  (D) OF.ZIP off",
      "(D) endOff",
      "",
      "   ",
      "  Minutes on line:  45",
      "  Minutes on line:  1.%",
      "  Minutes on line:1234",
      "Minutes",
      "  minutes on line:  12",
      "Minutes online today 30",
      "     Minutes  999999 16",
  };

  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(dice_); }
  template <std::size_t N>
  std::string pick(const std::string_view (&items)[N]) {
    return std::string(items[static_cast<std::size_t>(roll(static_cast<int>(N)))]);
  }

  std::string anyLine() {
    const int kind = roll(40);
    if (kind < 6) return pick(kLogonLines);
    // At the text limit and just over it.
    if (kind == 6)
      return std::string(kLimit - 8 + static_cast<std::size_t>(roll(2)), 'x') + "Normally";
    if (kind == 7)
      return "  (D) " + std::string(kLimit - 7 + static_cast<std::size_t>(roll(3)), 'L');
    if (kind < 11) return pick(kHeaders);
    return pick(kOtherLines);
  }

  // A line with a rare byte in it now and then, and a line end of either
  // kind.
  void line(std::string& bytes, std::string text) {
    if (!text.empty() && roll(6) == 0) {
      const auto at = static_cast<std::size_t>(roll(static_cast<int>(text.size())));
      static constexpr std::string_view kRare[] = {
          std::string_view("\0", 1), "\x1a", "\n", "\n\r", "\n\0\r", "\x1a\x1a", "\t"};
      text.insert(at, pick(kRare));
    }
    bytes += text;
    bytes += roll(8) == 0 ? "\r" : "\r\n";
  }

  std::mt19937 dice_;
};

class LogScannerReference : public testing::InTempDirTest {};

// Why: the scan takes the parser's check, which cuts nothing, as the answer
// to whether the parser would fail. Every short logon line whose columns 19
// to 22 hold the characters that the node and name passes look at, or
// fewer: the check must fail on exactly the lines the parser's steps fail
// on, with the same words.
TEST_F(LogScannerReference, LogonLineCheckFailsExactlyWhereTheParserFails) {
  static constexpr char kTail[] = {')', '5', '(', ' ', 'x'};
  std::vector<std::string> lines;
  for (std::size_t length = 0; length < 18; ++length) {
    lines.push_back(std::string("03-14-94  21:07  (").substr(0, length));
  }
  // Every tail of up to four of the characters after "03-14-94  21:07  (".
  std::vector<std::string> tails = {""};
  for (int size = 1; size <= 4; ++size) {
    std::vector<std::string> longer;
    for (const std::string& tail : tails) {
      if (static_cast<int>(tail.size()) != size - 1) continue;
      for (const char c : kTail) longer.push_back(tail + c);
    }
    tails.insert(tails.end(), longer.begin(), longer.end());
  }
  for (const std::string& tail : tails) lines.push_back("03-14-94  21:07  (" + tail);
  int failing = 0;
  for (const std::string& line : lines) {
    std::optional<std::string> expected;
    try {
      CallerRecord call;
      referenceParse(line, call);
    } catch (const RunFailure& failure) {
      expected = failure.what();
    }
    failing += expected ? 1 : 0;
    const std::optional<std::string_view> got = LogonLineParser::check(line);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, expected)
        << visible(line);
  }
  EXPECT_GT(failing, 20);
}

TEST_F(LogScannerReference, ScanGivesWhatTheRulesReadStraightforwardlyGive) {
  int stops = 0;
  int skips = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const std::string bytes = LogMaker(seed).log(static_cast<int>(seed % 7) * 4 + 1);
    const Outcome expected = referenceScan(bytes);
    std::filesystem::remove(path(kTiFile));
    stops += expected.result.find("CALLERS.LOG line") == 0 ? 1 : 0;
    skips += static_cast<int>(expected.warnings.size());

    writeFile(path("CALLERS.LOG"), bytes);
    std::vector<std::pair<std::string, InputChannel>> reads;
    reads.emplace_back("in one piece", InputChannel::fromBytes(bytes, "CALLERS.LOG"));
    reads.emplace_back("in pieces of 7", InputChannel::fromBytes(bytes, "CALLERS.LOG", 7));
    reads.emplace_back("from the file", InputChannel::openForReading("CALLERS.LOG", 100));
    for (auto& [how, log] : reads) {
      const Outcome got = realScan(std::move(log));
      std::filesystem::remove(path(kTiFile));
      EXPECT_EQ(got.result, expected.result) << "seed " << seed << ", " << how;
      EXPECT_EQ(got.warnings, expected.warnings) << "seed " << seed << ", " << how;
      EXPECT_EQ(visible(got.transcript), visible(expected.transcript))
          << "seed " << seed << ", " << how;
    }
  }
  // The logs must have shown both outcomes of a line not taken.
  EXPECT_GT(stops, 5);
  EXPECT_GT(skips, 20);
}

}  // namespace
}  // namespace talvenor
