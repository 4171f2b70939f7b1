#include "history/history_updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/history_file.h"
#include "board/work_files.h"
#include "fault_plan.h"
#include "platform/file.h"
#include "platform/run_failure.h"
#include "test_support.h"
#include "textio/output_channel.h"

namespace talvenor {
namespace {

using testing::crlf;
using testing::failureOf;
using testing::InTempDirTest;
using testing::readFile;
using testing::ScopedCurrentDir;
using testing::snapshot;
using testing::TempDir;
using testing::visible;
using testing::writeFile;

using Lines = std::vector<std::string>;

// One call of `name`; every other field is the same for all of them, so the
// name alone tells the record lines apart.
CallerRecord caller(const std::string& name) {
  return CallerRecord{.name = name,
                      .speed = "14400",
                      .node = " 1",
                      .date = "12-22-26",
                      .minutes = 5,
                      .status = "N",
                      .downloads = 1,
                      .city = "OAK HILL, WV",
                      .time = "10:00"};
}

// The record line of caller(name), without its CR LF.
std::string line(const std::string& name) {
  return testing::recordLine({.name = name,
                              .speed = "14400",
                              .node = " 1",
                              .date = "12-22-26",
                              .minutes = "5",
                              .status = "N",
                              .uploads = "0",
                              .downloads = "1",
                              .messages = "0",
                              .city = "OAK HILL, WV",
                              .time = "10:00"});
}

Lines linesOf(const std::vector<std::string>& names) {
  Lines lines;
  for (const auto& name : names) lines.push_back(line(name));
  return lines;
}

Lines reversed(Lines lines) {
  std::reverse(lines.begin(), lines.end());
  return lines;
}

class HistoryUpdateTest : public InTempDirTest {
 protected:
  HistoryUpdateTest() {
    config.stationId = "7";
    config.callerLogPath = "CALLERS.LOG";
    config.bulletinPath = "LASTCALL.BBS";
    config.callerCount = 3;
  }

  void givenHistory(const Lines& lines) { writeFile(path(SharedFiles::kHistory), crlf(lines)); }

  // One update, as the run makes it: MORVELT.TMP read, updated in memory
  // and replaced by the new history; the newest-first list kept.
  void update(const CallerRecord& call) {
    const HistoryUpdate made = HistoryUpdater::update(call, config, HistoryUpdater::readHistory());
    OutputChannel out = OutputChannel::openForReplacing(SharedFiles::kHistory);
    out.writeText(made.history);
    out.close();
    bull_ = made.newestFirst;
  }

  std::string history() const { return readFile(path(SharedFiles::kHistory)); }
  std::string bull() const { return bull_; }

  std::string bull_;
  RunConfig config;
};

TEST_F(HistoryUpdateTest, WorkedRunKeepsTheLastThreeAndListsThemNewestFirst) {
  givenHistory(linesOf({"A", "B", "C"}));

  update(caller("D"));

  EXPECT_EQ(history(), crlf(linesOf({"B", "C", "D"})));
  EXPECT_EQ(bull(), crlf(linesOf({"D", "C", "B"})));
  // Each row with the line of the new history it came from.
  const HistoryUpdate made = HistoryUpdater::update(caller("E"), config, history());
  EXPECT_EQ(made.sourceLines, (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(made.currentLineCompared);
}

// A new call against histories of every length around the caller count.
TEST_F(HistoryUpdateTest, HistoryLengthsAroundTheCallerCount) {
  struct Case {
    const char* label;
    float callerCount;
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::vector<std::string> list;
  };
  static const Case kCases[] = {
      {"H=0 c=3", 3, {}, {"D"}, {"D"}},
      {"H=2 c=3 (below c)", 3, {"A", "B"}, {"A", "B", "D"}, {"D", "B", "A"}},
      {"H=3 c=3 (equal)", 3, {"A", "B", "C"}, {"B", "C", "D"}, {"D", "C", "B"}},
      // Longer than c: the newest c lines of the whole history, the new
      // call among them.
      {"H=4 c=3 (c+1)", 3, {"A", "B", "C", "E"}, {"C", "E", "D"}, {"D", "E", "C"}},
      {"H=5 c=3 (c+2)", 3, {"A", "B", "C", "E", "F"}, {"E", "F", "D"}, {"D", "F", "E"}},
      {"H=9 c=3 (far above)",
       3,
       {"A", "B", "C", "E", "F", "G", "H", "I", "J"},
       {"I", "J", "D"},
       {"D", "J", "I"}},
      {"H=1 c=1 (equal)", 1, {"A"}, {"D"}, {"D"}},
      {"H=3 c=1 (c+2)", 1, {"A", "B", "C"}, {"D"}, {"D"}},
      {"H=2 c=0", 0, {"A", "B"}, {}, {}},
  };
  for (const Case& c : kCases) {
    config.callerCount = c.callerCount;
    givenHistory(linesOf(c.before));
    update(caller("D"));
    EXPECT_EQ(visible(history()), visible(crlf(linesOf(c.after)))) << c.label;
    EXPECT_EQ(visible(bull()), visible(crlf(linesOf(c.list)))) << c.label;
  }
}

// Why: slot 0 holds the appended record, so the trim starts past it and
// writes nothing.
TEST_F(HistoryUpdateTest, CallerCountZeroKeepsTheHistoryEmpty) {
  config.callerCount = 0;
  update(caller("A"));
  EXPECT_EQ(history(), "");
  EXPECT_EQ(bull(), "");
  update(caller("B"));
  EXPECT_EQ(history(), "");
  EXPECT_EQ(bull(), "");
}

// Calls one after another from no history at all: the history grows to c
// lines and stays there; a call already in it changes nothing.
TEST_F(HistoryUpdateTest, HistoryStartedEmptyHoldsAtMostTheCallerCount) {
  struct Step {
    const char* call;
    std::vector<std::string> after;
  };
  static const Step kSteps[] = {
      {"A", {"A"}},           {"B", {"A", "B"}},
      {"B", {"A", "B"}},  // the same call twice in a row
      {"C", {"A", "B", "C"}}, {"C", {"A", "B", "C"}},
      {"A", {"A", "B", "C"}},  // an older call again
      {"D", {"B", "C", "D"}}, {"E", {"C", "D", "E"}},
      {"C", {"C", "D", "E"}}, {"F", {"D", "E", "F"}},
  };
  for (const Step& s : kSteps) {
    update(caller(s.call));
    EXPECT_EQ(visible(history()), visible(crlf(linesOf(s.after)))) << "call " << s.call;
    EXPECT_EQ(visible(bull()), visible(crlf(reversed(linesOf(s.after))))) << "call " << s.call;
  }
}

// Why: a double quote is written as an apostrophe by both writes of the
// record, so the repeat is still recognised.
TEST_F(HistoryUpdateTest, CallerWithDoubleQuotesIsRecognisedAsARepeat) {
  update(caller("JOHN \"JJ\" DOE"));
  update(caller("JOHN \"JJ\" DOE"));
  EXPECT_EQ(history(), crlf({line("JOHN 'JJ' DOE")}));
  EXPECT_EQ(bull(), crlf({line("JOHN 'JJ' DOE")}));
}

// An excluded caller skips the repeat rule: the same call already in the
// history then stays twice.
TEST_F(HistoryUpdateTest, ExclusionNames) {
  std::vector<std::string> thirty;
  for (int i = 1; i <= 30; ++i) thirty.push_back("NAME" + std::to_string(i));
  struct Case {
    std::vector<std::string> names;
    std::string caller;
    bool excluded;
  };
  const Case cases[] = {
      {{"sysop"}, "SYSOP", true},
      {{"SYSOP"}, "sysop", true},
      {{"Bob", "SySoP"}, "sYsOp", true},
      {{"SYSOPS"}, "SYSOP", false},
      {{"SYSOP "}, "SYSOP", false},
      {{" SYSOP"}, "SYSOP", false},
      {{"\xe9MILE"}, "\xc9MILE", false},  // only a to z change case
      {{"\xc9mile"}, "\xc9MILE", true},
      {{}, "SYSOP", false},
      {{""}, "SYSOP", false},
      {{}, "", true},  // an empty name always counts as excluded
      {{"A", "B"}, "", true},
      {thirty, "name30", true},
      {thirty, "NAME1", true},
      {thirty, "NAME31", false},
      {thirty, "", true},
  };
  config.callerCount = 5;
  for (const Case& c : cases) {
    config.exclusionNames = c.names;
    givenHistory({line("X"), line(c.caller)});
    update(caller(c.caller));
    const Lines after = c.excluded ? Lines{line("X"), line(c.caller), line(c.caller)}
                                   : Lines{line("X"), line(c.caller)};
    EXPECT_EQ(visible(history()), visible(crlf(after)))
        << "names " << c.names.size() << " caller " << c.caller;
    EXPECT_EQ(visible(bull()), visible(crlf(reversed(after))))
        << "names " << c.names.size() << " caller " << c.caller;
  }
}

// Blank lines take no slot: they neither count towards the caller count
// nor reach the rewritten file.
TEST_F(HistoryUpdateTest, BlankLinesAreDropped) {
  struct Case {
    const char* label;
    float callerCount;
    std::string before;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"empty lines", 5, line("A") + "\r\n\r\n\r\n" + line("B") + "\r\n", {"A", "B", "D"}},
      {"spaces only",
       5,
       "   \r\n" + line("A") + "\r\n \r\n" + line("B") + "\r\n      \r\n",
       {"A", "B", "D"}},
      {"before a full history",
       3,
       "\r\n  \r\n \r\n" + line("A") + "\r\n" + line("B") + "\r\n" + line("C") + "\r\n",
       {"B", "C", "D"}},
  };
  for (const Case& c : cases) {
    config.callerCount = c.callerCount;
    for (const bool excluded : {false, true}) {
      config.exclusionNames = excluded ? Lines{"D"} : Lines{};
      writeFile(path(SharedFiles::kHistory), c.before);
      update(caller("D"));
      EXPECT_EQ(visible(history()), visible(crlf(linesOf(c.after))))
          << c.label << (excluded ? ", excluded" : "");
      EXPECT_EQ(visible(bull()), visible(crlf(reversed(linesOf(c.after)))))
          << c.label << (excluded ? ", excluded" : "");
    }
  }
}

// Every written line loses its trailing spaces; leading spaces stay.
TEST_F(HistoryUpdateTest, SpacesAroundLinesOnRewrite) {
  struct Case {
    const char* label;
    float callerCount;
    Lines before;
    Lines after;
  };
  const Case cases[] = {
      {"the window",
       4,
       {line("A"), "  " + line("B"), line("C") + "   ", "  " + line("E") + "  "},
       {"  " + line("B"), line("C"), "  " + line("E"), line("D")}},
      {"longer than c",
       3,
       {line("A"), "  " + line("B"), line("C") + "   ", "  " + line("E") + "  "},
       {line("C"), "  " + line("E"), line("D")}},
  };
  for (const Case& c : cases) {
    config.callerCount = c.callerCount;
    givenHistory(c.before);
    update(caller("D"));
    EXPECT_EQ(visible(history()), visible(crlf(c.after))) << c.label;
    EXPECT_EQ(visible(bull()), visible(crlf(reversed(c.after)))) << c.label;
  }
}

TEST_F(HistoryUpdateTest, RecordLinesLongerThanTheRecordLengthStayWhole) {
  const std::string longName(43, 'N');
  const std::string oldLine = line(std::string(43, 'O')) + std::string(60, 'x');
  givenHistory({oldLine});
  CallerRecord call = caller(longName);
  call.city = std::string(43, 'C');
  const std::string newLine = "\"" + longName +
                              "\",\"14400\",\" 1\",\"12-22-26\",5,\"N\",0,1,0,\"" +
                              std::string(43, 'C') + "\",\"10:00\"";
  ASSERT_GT(newLine.size(), 120u);
  ASSERT_GT(oldLine.size(), 120u);
  update(call);
  EXPECT_EQ(history(), crlf({oldLine, newLine}));
  EXPECT_EQ(bull(), crlf({newLine, oldLine}));
}

TEST_F(HistoryUpdateTest, CallerCountInTheThousands) {
  Lines before;
  for (int i = 1; i <= 3000; ++i) before.push_back(line("CALLER " + std::to_string(i)));
  config.callerCount = 3000;

  // A new call: the history is full, so the oldest line goes.
  givenHistory(before);
  update(caller("NEW"));
  Lines after(before.begin() + 1, before.end());
  after.push_back(line("NEW"));
  EXPECT_TRUE(history() == crlf(after));
  EXPECT_TRUE(bull() == crlf(reversed(after)));

  // A call from the middle of the history: nothing changes.
  givenHistory(before);
  update(caller("CALLER 1500"));
  EXPECT_TRUE(history() == crlf(before));
  EXPECT_TRUE(bull() == crlf(reversed(before)));
}

// Another process holding the history for exclusive use stops the run
// before anything is written.
TEST_F(HistoryUpdateTest, HistoryInUseElsewhereStopsTheUpdate) {
  givenHistory(linesOf({"A", "B"}));
  const auto before = snapshot(dir_.path());
  platform::File holder =
      platform::File::open(path(SharedFiles::kHistory), platform::File::Mode::kRead);
  ASSERT_TRUE(holder.tryLockExclusive());
  EXPECT_THROW(HistoryUpdater::readHistory(), RunFailure);
  EXPECT_EQ(snapshot(dir_.path()), before);
}

// The call goes where appending to the file would put it, so a complete run
// leaves the bytes it always did: a byte 26 among the last 128 bytes is
// written over (and what follows it dropped), an earlier one still ends the
// history for the load, and a last line without line end runs on into the
// call's line.
TEST_F(HistoryUpdateTest, CallGoesAtTheAppendPoint) {
  struct Case {
    const char* label;
    std::string before;
    Lines after;
  };
  const std::string a = line("A") + "\r\n";
  const Case cases[] = {
      {"an end mark after the last line", a + "\x1a", {line("A"), line("D")}},
      {"end marks and bytes after them",
       a + "\x1a\x1a" + std::string(60, 'y'),
       {line("A"), line("D")}},
      {"an end mark before the last 128 bytes",
       a + "\x1a" + std::string(200, 'x') + "\r\n",
       {line("A"), line("D")}},
      {"a last line without line end",
       a + line("B"),
       {line("A"), line("B") + line("D"), line("D")}},
      {"only an end mark", "\x1a", {line("D")}},
  };
  config.callerCount = 5;
  for (const Case& c : cases) {
    writeFile(path(SharedFiles::kHistory), c.before);
    update(caller("D"));
    EXPECT_EQ(visible(history()), visible(crlf(c.after))) << c.label;
    EXPECT_EQ(visible(bull()), visible(crlf(reversed(c.after)))) << c.label;
  }
}

// A history longer than the caller count shrinks to the newest c lines at
// once, and the current call is always among them.
TEST_F(HistoryUpdateTest, HistoryLongerThanTheCallerCount) {
  struct Case {
    const char* label;
    std::string before;
    Lines excluded;
    std::string call;
    std::vector<std::string> after;
  };
  const auto bytesOf = [](const std::vector<std::string>& names) { return crlf(linesOf(names)); };
  const Case cases[] = {
      {"a repeat among the newest keeps its place",
       bytesOf({"A", "B", "C", "E"}),
       {},
       "C",
       {"B", "C", "E"}},
      {"a repeat older than the newest comes last",
       bytesOf({"A", "B", "C", "E", "F"}),
       {},
       "B",
       {"E", "F", "B"}},
      {"an excluded caller", bytesOf({"A", "B", "C", "E"}), {"D"}, "D", {"C", "E", "D"}},
      {"an excluded repeat", bytesOf({"A", "B", "C", "E"}), {"B"}, "B", {"C", "E", "B"}},
      {"blank lines take no place",
       line("A") + "\r\n\r\n" + line("B") + "\r\n  \r\n" + line("C") + "\r\n" + line("E") +
           "\r\n \r\n",
       {},
       "D",
       {"C", "E", "D"}},
  };
  for (const Case& c : cases) {
    config.exclusionNames = c.excluded;
    writeFile(path(SharedFiles::kHistory), c.before);
    update(caller(c.call));
    EXPECT_EQ(visible(history()), visible(crlf(linesOf(c.after)))) << c.label;
    EXPECT_EQ(visible(bull()), visible(crlf(reversed(linesOf(c.after))))) << c.label;
  }
}

// Why: a caller count lowered from 10 to 5 once left 7 lines for ever, and
// the bulletin's first row was never the newest caller.
TEST_F(HistoryUpdateTest, LoweredCallerCountListsTheNewestFromTheNextCallOn) {
  std::vector<std::string> callers;
  for (int i = 1; i <= 10; ++i) callers.push_back("CALLER " + std::to_string(i));
  givenHistory(linesOf(callers));
  config.callerCount = 5;
  for (int i = 11; i <= 13; ++i) {
    const std::string name = "CALLER " + std::to_string(i);
    callers.push_back(name);
    update(caller(name));
    const std::vector<std::string> newest(callers.end() - 5, callers.end());
    EXPECT_EQ(visible(history()), visible(crlf(linesOf(newest)))) << name;
    EXPECT_EQ(visible(bull()), visible(crlf(reversed(linesOf(newest))))) << name;
  }
}

// A caller count below 0 (the configuration never gives one) leaves the trim
// no slot to start from.
TEST_F(HistoryUpdateTest, NegativeCallerCountStopsTheRunWithTheHistoryUntouched) {
  for (const float count : {-1.0f, -0.5f, -7.0f}) {
    config.callerCount = count;
    givenHistory(linesOf({"A", "B"}));
    EXPECT_THROW(HistoryUpdater::update(caller("D"), config, HistoryUpdater::readHistory()),
                 RunFailure)
        << count;
    EXPECT_EQ(history(), crlf(linesOf({"A", "B"}))) << count;
  }
}

}  // namespace
}  // namespace talvenor
