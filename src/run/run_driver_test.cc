#include "run/run_driver.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "board/work_files.h"
#include "fault_plan.h"
#include "test_support.h"

namespace talvenor {
namespace {

using platform::FixedClock;

using testing::CapturedConsole;
using testing::InTempDirTest;
using testing::visible;

// A run on a terminal console, with what the console had sent at the
// moment each failure was told.
class TerminalRunTest : public InTempDirTest {
 protected:
  int run(const std::string& commandLine) {
    FixedClock clock(testing::runMoment());
    CapturedConsole screen(true);
    RunEnvironment environment{screen.console(), clock,
                               [this, &screen](const std::string& line) {
                                 warnings_.push_back(line);
                                 warnedScreens_.push_back(screen.sent());
                               },
                               [this, &screen](const std::string& line) {
                                 failures_.push_back({screen.sent(), line});
                               }};
    const int status = runTalvenor(commandLine, environment);
    screen_ = screen.close();
    return status;
  }

  struct Told {
    std::string screenSoFar;
    std::string line;
  };
  std::string screen_;
  std::vector<std::string> warnings_;
  std::vector<std::string> warnedScreens_;
  std::vector<Told> failures_;
};

TEST_F(TerminalRunTest, AStopAfterATitlePutsBackTheColourBeforeTellingWhy) {
  // No count.dat: the run stops at the daily counter.
  testing::writeBoard(
      dir_.path(),
      {.configName = "NODE.CFG",
       .callerLog = testing::crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"})});
  EXPECT_EQ(run("node.cfg"), 0);

  const std::string expectedScreen =
      "\x1b[2J\x1b[10;1H\x1b[94mREADING.........\n"
      "\x1b[2J\x1b[10;1H\x1b[96mPROCESSING.........\n"
      "\x1b[37m\n"
      "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL\n"
      "\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n"
      "\n"
      "\x1b[92m 1            JANE Q ROE\n"
      "\x1b[39m";
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(visible(failures_[0].screenSoFar), visible(expectedScreen));
  EXPECT_EQ(failures_[0].line, "cannot open count.dat in " +
                                   std::filesystem::current_path().string() +
                                   ": No such file or directory (on a new board, create it "
                                   "with: printf '0\\r\\n0\\r\\n' > count.dat; on a share, "
                                   "check first that it is mounted)");
  EXPECT_EQ(visible(screen_), visible(expectedScreen));
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(TerminalRunTest, AStopBeforeAnyTitleLeavesTheScreenUntouched) {
  EXPECT_EQ(run(""), 0);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].line, "no configuration file given (usage: talvenor CONFIG)");
  EXPECT_EQ(screen_, "");
}

// Why: a caller log of years of calls takes a while to read; the operator
// must see READING while it is read, not once the scan is over. The console
// here writes the caller log at the moment READING goes out, so only a scan
// that starts after the title finds the call.
TEST_F(InTempDirTest, ReadingIsShownBeforeTheCallerLogIsRead) {
  const std::string logonLine = "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL";
  testing::writeBoard(dir_.path(),
                      {.callerLog = "", .countDat = testing::crlf({"12-22-2026", " 4 "})});
  std::string shown;
  bool logWritten = false;
  Console console(false, [&](std::string_view bytes) {
    shown.append(bytes);
    if (!logWritten && shown.find("READING") != std::string::npos) {
      testing::writeFile(path("CALLERS.LOG"), testing::crlf({logonLine}));
      logWritten = true;
    }
  });
  FixedClock clock(testing::runMoment());
  std::vector<std::string> lines;
  RunEnvironment environment{console, clock,
                             [&lines](const std::string& line) { lines.push_back(line); },
                             [&lines](const std::string& line) { lines.push_back(line); }};
  EXPECT_EQ(runTalvenor("talvenor.cfg", environment), 0);
  console.finish();
  EXPECT_EQ(lines, std::vector<std::string>{});
  EXPECT_EQ(visible(shown), visible("READING.........\n" + testing::processingScreen(logonLine) +
                                    "ANALYZING........\n\n 1            JANE Q ROE\n"
                                    "CREATING BULLETIN........\nDONE......\n"));
}

// Why: every title clears a terminal's screen, so a warning told during the
// run would be gone before the sysop saw it; warnings wait for the end.
TEST_F(TerminalRunTest, WarningsAreToldOnceTheConsoleIsFinished) {
  testing::writeBoard(dir_.path(), {.configName = "NODE.CFG",
                                    .config = {.bulletin = "nodir/LASTCALL.BBS"},
                                    .callerLog = testing::crlf({"  Call ended Normally"}),
                                    .countDat = testing::crlf({"0", "0"})});
  EXPECT_EQ(run("node.cfg"), 0);
  EXPECT_TRUE(failures_.empty());
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_EQ(warnings_[0],
            "CALLERS.LOG holds no logon line, so the bulletin lists a call with empty fields");
  EXPECT_EQ(warnings_[1],
            "the bulletin was not published: cannot create a file beside nodir/LASTCALL.BBS: No "
            "such file or directory");
  for (const std::string& screenSoFar : warnedScreens_) {
    EXPECT_EQ(visible(screenSoFar), visible(screen_));
  }
  EXPECT_EQ(screen_.substr(screen_.size() - 16), "DONE......\n\x1b[39m");
}

// A bulletin that cannot be published is one warning; the run makes no
// directory for it and leaves no work file.
TEST_F(TerminalRunTest, ABulletinInAMissingDirectoryIsOneWarning) {
  testing::writeBoard(
      dir_.path(),
      {.config = {.bulletin = "missing/LASTCALL.BBS"},
       .callerLog = testing::crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
       .countDat = testing::crlf({"0", "0"})});
  EXPECT_EQ(run("talvenor.cfg"), 0);
  EXPECT_TRUE(failures_.empty());
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("missing/LASTCALL.BBS"), std::string::npos) << warnings_[0];
  EXPECT_EQ(warnings_[0].find('\n'), std::string::npos) << warnings_[0];
  EXPECT_FALSE(testing::exists(path("missing")));
  EXPECT_EQ(testing::workFilesIn(dir_.path(), "1"), std::vector<std::string>{});
}

// Why: the call is added in memory and MORVELT.TMP replaced once, so a run
// that stops anywhere before that replacement leaves the history byte for
// byte as it was, without the call.
TEST_F(TerminalRunTest, AStopBeforeTheHistorysReplacementLeavesItAsItWas) {
  const std::string history =
      testing::crlf({testing::recordLine({.name = "A"}), testing::recordLine({.name = "B"}),
                     testing::recordLine({.name = "C"})});
  const WorkFiles files = WorkFiles::forStation("1");
  struct Case {
    const char* label;
    std::string inTheWay;  // a directory where a work file goes
    std::string failure;
  };
  const Case cases[] = {
      {"the TMP file's name cannot be cleared", files.tmpFile,
       "cannot open TMP1.TMP: Is a directory"},
      {"the lc file's name cannot be cleared", files.lcFile, "cannot open lc1.wrk: Is a directory"},
  };
  for (const Case& c : cases) {
    failures_.clear();
    testing::writeBoard(
        dir_.path(),
        {.callerLog = testing::crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
         .countDat = testing::crlf({"0", "0"}),
         .history = history});
    std::filesystem::create_directory(path(c.inTheWay));
    EXPECT_EQ(run("talvenor.cfg"), 0);
    ASSERT_EQ(failures_.size(), 1u) << c.label;
    EXPECT_EQ(failures_[0].line, c.failure) << c.label;
    EXPECT_EQ(visible(testing::readFile(path(SharedFiles::kHistory))), visible(history)) << c.label;
    std::filesystem::remove(path(c.inTheWay));
  }
}

// A disk that fills up while the trimmed history is written: the run stops
// and MORVELT.TMP keeps its old bytes.
TEST_F(TerminalRunTest, AFullDiskWhileTheHistoryIsWrittenLeavesItAsItWas) {
  const std::string before =
      testing::crlf({testing::recordLine({.name = "A"}), testing::recordLine({.name = "B"})});
  testing::writeBoard(
      dir_.path(),
      {.callerLog = testing::crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
       .countDat = testing::crlf({"0", "0"}),
       .history = before});
#ifdef _WIN32
  // No file-size limit here: the history's write fails as on a full disk,
  // and the stop record's takes the bytes, so the history is a warning.
  platform::setFaultPlan(
      {.operation = platform::FileOperation::kWrite, .occurrence = 1, .error = ENOSPC});
  run("talvenor.cfg");
  platform::setFaultPlan({});
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find(": No space left on device"), std::string::npos) << warnings_[0];
#else
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = static_cast<rlim_t>(before.size() + 20);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  run("talvenor.cfg");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].line.rfind("cannot write lc1.wrk", 0), 0u) << failures_[0].line;
#endif
  EXPECT_EQ(testing::readFile(path(SharedFiles::kHistory)), before);
}

}  // namespace
}  // namespace talvenor
