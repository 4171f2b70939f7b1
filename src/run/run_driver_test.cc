#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
                               [this](const std::string& line) { warnings_.push_back(line); },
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
  EXPECT_EQ(failures_[0].line, "cannot open count.dat: No such file or directory");
  EXPECT_EQ(visible(screen_), visible(expectedScreen));
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(TerminalRunTest, AStopBeforeAnyTitleLeavesTheScreenUntouched) {
  EXPECT_EQ(run(""), 0);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].line, "no configuration file given (usage: talvenor CONFIG)");
  EXPECT_EQ(screen_, "");
}

}  // namespace
}  // namespace talvenor
