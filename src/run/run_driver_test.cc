#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::InTempDirTest;
using testing::writeFile;

std::string visible(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    if (c == '\x1b') {
      shown += "<ESC>";
    } else if (c == '\n') {
      shown += "<LF>\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

// A run on a terminal console, with what the console had sent at the
// moment each failure was told.
class TerminalRunTest : public InTempDirTest {
 protected:
  int run(const std::string& commandLine) {
    FixedClock clock(testing::moment(2026, 12, 22, 13, 5, 9, 50));
    Console console(true, [this](std::string_view bytes) { screen_.append(bytes); });
    RunEnvironment environment{
        console, clock, [this](const std::string& line) { warnings_.push_back(line); },
        [this](const std::string& line) { failures_.push_back({screen_, line}); }};
    return runTalvenor(commandLine, environment);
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
  writeFile(path("NODE.CFG"), testing::crlf({"1", "CALLERS.LOG", "LASTCALL.BBS", "10"}));
  writeFile(path("CALLERS.LOG"),
            testing::crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}));
  // No count.dat: the run stops at the daily counter.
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
