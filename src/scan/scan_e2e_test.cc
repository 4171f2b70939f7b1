// Runs of the real binary that show the scan from outside: the console
// transcript (standard output is a file, so the screens are plain lines),
// the history record it leads to, and what a stop in the middle of the scan
// leaves on disk.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {
namespace {

std::string screen(std::string_view title) { return std::string(title) + "\n"; }
const std::string kReading = screen("READING" + std::string(9, '.'));
const std::string kAnalyzing = screen("ANALYZING" + std::string(8, '.'));
const std::string kCreating = screen("CREATING BULLETIN" + std::string(8, '.'));
const std::string kDone = screen("DONE" + std::string(6, '.'));

const std::string kAlLine = "03-14-94  20:31  (1) AL SMITH (2400) (X) RIVERTON";
const std::string kJaneLine = "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL";

const std::vector<std::string> kFirstCall = testing::alSmithCall();
const std::vector<std::string> kSecondCall = testing::janeRoeCall();

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kEarlierRecord =
    "\"AL SMITH\",\"2400\",\" 1\",\"03-13-94\",12,\"A\",1,0,0,\"RIVERTON\",\"20:31\"\r\n";

// A board in a fresh directory: station 1, caller log CALLERS.LOG,
// bulletin LASTCALL.BBS, ten callers kept.
class ScanRunTest : public ::testing::Test {
 protected:
  void writeBoard(const std::string& log) {
    testing::writeBoard(board_.path(), {.config = {.excluded = {"Sysop"}},
                                        .callerLog = log,
                                        .countDat = crlf({"12-22-2026", " 4 "})});
  }

  RunResult run() { return runBinary(board_.path(), {"talvenor.cfg"}); }

  TempDir board_;
};

TEST_F(ScanRunTest, ExcerptShowsEachLogonLineThenTheLastCallsNodeAndName) {
  writeBoard(crlf(joined(kFirstCall, kSecondCall)));
  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(
      visible(result.out),
      visible(kReading + processingScreen(kAlLine) + processingScreen(kJaneLine) + kAnalyzing +
              "\n" + " 3" + std::string(12, ' ') + "JANE Q ROE\n" + kCreating + kDone));
  EXPECT_EQ(visible(readFile(board_ / "MORVELT.TMP")),
            visible("\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,"
                    "\"ELM CREEK, IL\",\"21:07\"\r\n"));
  EXPECT_EQ(workFilesIn(board_.path(), "1"), std::vector<std::string>{});
}

TEST_F(ScanRunTest, LogWithoutLogonLinesShowsABlankLineUnderAnalyzing) {
  writeBoard(crlf({"*************************************************", "  Caller Number 40",
                   "  (D) GAMES.ZIP", "  Call ended Normally"}));
  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err,
            "talvenor: warning: CALLERS.LOG holds no logon line, so the bulletin lists a call "
            "with empty fields\n");
  // The empty node still moves to the next print zone.
  EXPECT_EQ(visible(result.out), visible(kReading + kAnalyzing + "\n" + std::string(14, ' ') +
                                         "\n" + kCreating + kDone));
  EXPECT_EQ(visible(readFile(board_ / "MORVELT.TMP")),
            visible("\"\",\"\",\"\",\"\",0,\"N\",0,1,0,\"\",\"\"\r\n"));
  EXPECT_EQ(workFilesIn(board_.path(), "1"), std::vector<std::string>{});
}

// Why: a logon line with no node ends the run in the middle of
// the scan; nothing after the scan happens and the screen keeps that line.
TEST_F(ScanRunTest, ShortLogonLineStopsTheRunWithItsProcessingScreenShown) {
  const std::string shortLine = "03-14-94 21:07";
  writeBoard(crlf(joined(kFirstCall, {"*************************************************",
                                      "  Caller Number 41", shortLine, "  (D) GAMES.ZIP",
                                      "  Minutes on line:  45", "  Call ended Normally"})));
  writeFile(board_ / "MORVELT.TMP", kEarlierRecord);
  std::map<std::string, std::string> before = snapshot(board_.path());
  // The run takes the lock before its scan; the empty lock file stays.
  before["MORVELT.LCK"] = "";

  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      result.err,
      "talvenor: CALLERS.LOG line 9: logon line too short: no node number in columns 19 to 21\n");
  EXPECT_EQ(visible(result.out),
            visible(kReading + processingScreen(kAlLine) + processingScreen(shortLine)));
  // count.dat and MORVELT.TMP as they were, no bulletin, no work file.
  EXPECT_EQ(snapshot(board_.path()), before);
}

// Why: the ti file is deleted only after its number has been read back, so
// a stop in that read leaves it behind with the minutes text.
TEST_F(ScanRunTest, StopInsideTheMinutesCaptureLeavesTheTiFile) {
  writeBoard(
      crlf({"*************************************************", "  Caller Number 40", kAlLine,
            "  (U) NOTES.TXT", "  Minutes on line:  1.%", "  Call ended Abnormally"}));
  writeFile(board_ / "MORVELT.TMP", kEarlierRecord);
  std::map<std::string, std::string> expected = snapshot(board_.path());
  expected["ti1.wrk"] = "1.%\r\n";
  expected["MORVELT.LCK"] = "";

  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err,
            "talvenor: CALLERS.LOG line 5: the minutes \"1.%\" in columns 21 to 23 are not a "
            "number\n");
  EXPECT_EQ(visible(result.out), visible(kReading + processingScreen(kAlLine)));
  EXPECT_EQ(snapshot(board_.path()), expected);
}

// Why: the log is read from its start on every run, so a line the scan
// cannot take would stop every later run for ever. Once the board has
// logged a call after it, the line is skipped with a warning naming it.
TEST_F(ScanRunTest, LinesNotTakenInEarlierCallsAreSkippedWithAWarningEach) {
  const std::string shortLine = "03-14-94 21:07";
  std::vector<std::string> firstCall = kFirstCall;
  firstCall[4] = "  Minutes on line:  1.%";  // the run's first minutes line
  writeBoard(crlf(joined(joined(firstCall, {"*************************************************",
                                            "  Caller Number 41", shortLine, "  (D) GAMES.ZIP"}),
                         kSecondCall)));
  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err,
            "talvenor: warning: CALLERS.LOG line 5 skipped: the minutes \"1.%\" in columns 21 "
            "to 23 are not a number\n"
            "talvenor: warning: CALLERS.LOG line 9 skipped: logon line too short: no node number "
            "in columns 19 to 21\n");
  EXPECT_EQ(visible(result.out),
            visible(kReading + processingScreen(kAlLine) + processingScreen(shortLine) +
                    processingScreen(kJaneLine) + kAnalyzing + "\n" + " 3" + std::string(12, ' ') +
                    "JANE Q ROE\n" + kCreating + kDone));
  EXPECT_EQ(visible(readFile(board_ / "MORVELT.TMP")),
            visible("\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,"
                    "\"ELM CREEK, IL\",\"21:07\"\r\n"));
  // The ti file the failed read-back left went with the skipped line.
  EXPECT_EQ(workFilesIn(board_.path(), "1"), std::vector<std::string>{});
}

// Why: a log of millions of lines the scan cannot take held a warning for
// each until the end of the run. The first 100 are told one by one, the
// rest in one line, all at the end of the run.
TEST_F(ScanRunTest, SkippedLinesPastTheFirstHundredAreToldInOneLine) {
  std::vector<std::string> log = kFirstCall;
  log.insert(log.end(), 150, "12-");
  writeBoard(crlf(joined(log, kSecondCall)));
  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  std::string expected;
  for (int line = 7; line <= 106; ++line) {
    expected += "talvenor: warning: CALLERS.LOG line " + std::to_string(line) +
                " skipped: logon line too short: no node number in columns 19 to 21\n";
  }
  expected += "talvenor: warning: CALLERS.LOG: 50 more lines skipped (the last at line 156)\n";
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(visible(readFile(board_ / "MORVELT.TMP")),
            visible("\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,"
                    "\"ELM CREEK, IL\",\"21:07\"\r\n"));
}

// Why: a DOS editor's end mark left in the log hid every call the board
// appended after it, silently and for ever; only the marks at its very
// end end the log.
TEST_F(ScanRunTest, EndMarkInsideTheLogHidesNoLaterCall) {
  writeBoard(crlf(kFirstCall) + "\x1a" + crlf(kSecondCall) + "\x1a\x1a");
  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(visible(readFile(board_ / "MORVELT.TMP")),
            visible("\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,"
                    "\"ELM CREEK, IL\",\"21:07\"\r\n"));
}

}  // namespace
}  // namespace talvenor::testing
