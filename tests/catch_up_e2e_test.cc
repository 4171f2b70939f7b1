// The real binary on boards whose runs did not come once after each call:
// two calls before one run, a call appended with LF line ends, a first
// install filled from the log, and runs on events that find no new call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::copyExampleBoard;
using testing::crlf;
using testing::exampleFile;
using testing::readFile;
using testing::runBinary;
using testing::RunResult;
using testing::TempDir;
using testing::visible;
using testing::writeFile;

const std::vector<std::string> kFirstCall = {
    "*************************************************", "  Caller Number 40",
    "12-22-26  09:30  (1) EARLY BIRD (2400) (X) PORT OFFICE, ME", "  Minutes on line:  12",
    "  Call ended Normally"};
const std::vector<std::string> kSecondCall = {
    "*************************************************",
    "  Caller Number 41",
    "12-22-26  09:31  (2) NEXT IN LINE (14400) (X) ELM CREEK, IL",
    "  (D) GAMES.ZIP",
    "  Minutes on line:   3",
    "  Call ended Normally"};
const std::vector<std::string> kThirdCall = {
    "*************************************************", "  Caller Number 42",
    "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL", "  Minutes on line:  45",
    "  Call ended Abnormally"};
constexpr const char* kFirst =
    R"("EARLY BIRD","2400"," 1","12-22-26",12,"N",0,0,0,"PORT OFFICE, ME","09:30")";
constexpr const char* kSecond =
    R"("NEXT IN LINE","14400"," 2","12-22-26",3,"N",0,1,0,"ELM CREEK, IL","09:31")";
constexpr const char* kThird =
    R"("JANE Q ROE","14400"," 1","12-22-26",45,"A",0,0,0,"ELM CREEK, IL","11:08")";

std::string lfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

void startBoard(const TempDir& board) {
  testing::writeBoard(board.path(),
                      {.callerLog = crlf(kFirstCall), .countDat = "12-22-2026\r\n 7 \r\n"});
  ASSERT_EQ(runBinary(board.path(), {"talvenor.cfg"}).err, "");
}

// Calls logged since the board's last run, and what the next run leaves:
// every one of them in the history and in the count.
TEST(CatchUpOnTheBoard, CallsSinceTheLastRunAllReachTheListAndTheCount) {
  const struct {
    const char* what;
    std::string log;
    std::string err;
    std::string history;
    std::string count;
  } kCases[] = {
      // Why: the systemd path unit fires once for two calls logged 10 ms
      // apart, and a run that waited in vain on the lock leaves its call
      // behind; the next run records both, and counts both.
      {"two calls before one run", crlf(kFirstCall) + crlf(kSecondCall) + crlf(kThirdCall),
       "talvenor: warning: recorded 1 call that no earlier run had recorded (CALLERS.LOG "
       "lines 7-12)\n",
       crlf({kFirst, kSecond, kThird}), "12-22-2026\r\n 10 \r\n"},
      // Why: a call the board appended with LF line ends to a log of CR LF
      // once read as one long line, and the call never reached the list.
      {"a call appended with LF line ends", crlf(kFirstCall) + lfLines(kThirdCall), "",
       crlf({kFirst, kThird}), "12-22-2026\r\n 9 \r\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    startBoard(board);
    writeFile(board / "CALLERS.LOG", c.log);
    const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(readFile(board / "MORVELT.TMP"), c.history) << c.what;
    EXPECT_EQ(readFile(board / "count.dat"), c.count) << c.what;
  }
}

TEST(CatchUpOnTheBoard, NewCallsOnlyLeavesTheBoardAsItWasWhenNoCallCame) {
  TempDir board;
  startBoard(board);
  const auto before = testing::snapshot(board.path());
  const RunResult run = runBinary(board.path(), {"--new-calls-only", "talvenor.cfg"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(visible(run.out),
            visible("READING.........\n" + testing::processingScreen(kFirstCall[2]) +
                    "talvenor: no call since the last run; nothing was changed\n"));
  EXPECT_EQ(testing::snapshot(board.path()), before);
}

// The example board's five calls fill its list on a first install, as five
// runs, one after each call, would have.
TEST(CatchUpOnTheBoard, FillListsTheExampleBoardsCallsAsRunsAfterEachWould) {
  TempDir filled;
  copyExampleBoard(filled);
  const RunResult fill = runBinary(filled.path(), {"--fill", "talvenor.cfg"});
  EXPECT_EQ(fill.exitStatus, 0);
  EXPECT_EQ(fill.err, "");
  EXPECT_EQ(readFile(filled / "count.dat"), exampleFile("count.dat"));

  TempDir eachCall;
  copyExampleBoard(eachCall);
  // Each call of the example log begins with a rule of asterisks.
  const std::vector<std::string> lines = testing::splitLines(exampleFile("CALLERS.LOG"));
  int runs = 0;
  for (std::size_t end = 1; end <= lines.size(); ++end) {
    if (end < lines.size() && !lines[end].starts_with("*****")) continue;
    writeFile(eachCall / "CALLERS.LOG",
              crlf(std::vector<std::string>(lines.begin(), lines.begin() + long(end))));
    ASSERT_EQ(runBinary(eachCall.path(), {"talvenor.cfg"}).err, "");
    ++runs;
  }
  ASSERT_EQ(runs, 5);
  EXPECT_EQ(testing::splitLines(readFile(filled / "MORVELT.TMP")).size(), 5u);
  EXPECT_EQ(visible(readFile(filled / "MORVELT.TMP")), visible(readFile(eachCall / "MORVELT.TMP")));
  // The bulletins differ only in the daily count: a fill counts no call.
  const auto rows = [](const std::string& bulletin) {
    std::vector<std::string> kept;
    for (const std::string& line : testing::splitLines(bulletin)) {
      if (line.find("Calls Received Since Midnight") == std::string::npos) kept.push_back(line);
    }
    return kept;
  };
  EXPECT_EQ(rows(readFile(filled / "LASTCALL.BBS")), rows(readFile(eachCall / "LASTCALL.BBS")));
}

}  // namespace
}  // namespace talvenor
