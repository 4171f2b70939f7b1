/*
 * Checks how readCommandLine sorts a command line into a request, and that numbers written by hand
 * in the --help text equal the constants in the code. The table test runs in a temporary
 * directory, because whether a file of the whole name exists decides between an option and a path.
 * The usage test only reads text.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "run/lock_check.h"
#include "run/watched_run.h"
#include "test_support.h"

namespace talvenor {
namespace {

using Asked = CommandLineRequest::Asked;
using testing::InTempDirTest;
using testing::writeFile;

class CommandLineTable : public InTempDirTest {};

// What each option of the table asks for, and what is left of the command
// line as the configuration's path; a file of the whole command line's
// name is a run on it, whatever it looks like.
TEST_F(CommandLineTable, EachOptionAsksForItsOwn) {
  // Must exist before the loop runs. The lower-case "--fill node.cfg" has to find this upper-case
  // name and so stays a plain run, while "--fill my node.cfg" matches no file and loses its
  // option.
  writeFile(path("--FILL NODE.CFG"), "");
  const struct {
    std::string commandLine;
    Asked asked;
    RunMode mode;
    // Empty for answers and mistakes, which return before a path is set, and for a bare --check,
    // which has nothing after it.
    std::string config;
  } cases[] = {
      {"node.cfg", Asked::kRun, RunMode::kAfterCall, "node.cfg"},
      {"--fill node.cfg", Asked::kRun, RunMode::kAfterCall, "--fill node.cfg"},
      {"--fill my node.cfg", Asked::kRun, RunMode::kFill, "my node.cfg"},
      {"--new-calls-only node.cfg", Asked::kRun, RunMode::kNewCallsOnly, "node.cfg"},
      {"--on-change node.cfg", Asked::kRun, RunMode::kOnChange, "node.cfg"},
      {"--check node.cfg", Asked::kCheck, RunMode::kAfterCall, "node.cfg"},
      {"--check", Asked::kCheck, RunMode::kAfterCall, ""},
      {"--caller-log node.cfg", Asked::kCallerLog, RunMode::kAfterCall, "node.cfg"},
      {"--lock-test node.cfg", Asked::kLockTest, RunMode::kAfterCall, "node.cfg"},
      {"--help", Asked::kAnswer, RunMode::kAfterCall, ""},
      {"-V", Asked::kAnswer, RunMode::kAfterCall, ""},
      {"--bogus node.cfg", Asked::kMistake, RunMode::kAfterCall, ""},
      {"--fill --check node.cfg", Asked::kMistake, RunMode::kAfterCall, ""},
  };
  for (const auto& c : cases) {
    const CommandLineRequest request = readCommandLine(c.commandLine);
    EXPECT_EQ(request.asked, c.asked) << c.commandLine;
    EXPECT_EQ(request.mode, c.mode) << c.commandLine;
    EXPECT_EQ(request.configCommandLine, c.config) << c.commandLine;
  }
  EXPECT_EQ(readCommandLine("--lock-test=90 node.cfg").lockHoldSeconds, 90);
  EXPECT_EQ(readCommandLine("--lock-test node.cfg").lockHoldSeconds, kLockCheckHoldSeconds);
  // 0 lies below the accepted range of 1 to kLongestLockTestHold; the request is still a lock
  // test, with 0 marking the refused value.
  EXPECT_EQ(readCommandLine("--lock-test=0 node.cfg").lockHoldSeconds, 0);
}

// --help's numbers are text of the table: they must be the run's own.
TEST(CommandLineUsage, GivesTheNumbersTheRunUses) {
  std::vector<std::string> lines;
  std::istringstream usage(talvenorUsage());
  for (std::string line; std::getline(usage, line);) lines.push_back(line);
  // Same width as kHelpColumn in command_line.cc. Whole lines are compared, so rewrapping these
  // help lines or moving the column breaks the test.
  const std::string column(27, ' ');
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      column + "hold the run lock for SECONDS (" +
                          std::to_string(kLockCheckHoldSeconds) + "); run meanwhile"),
            lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                column + "changes (up to " + std::to_string(WatchedRunPlan{}.passes) + " runs)"),
      lines.end());
}

}  // namespace
}  // namespace talvenor
