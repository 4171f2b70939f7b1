#include <gtest/gtest.h>

#include "test_support.h"

namespace talvenor::testing {
namespace {

// Why: the shipped example board is what a new sysop runs first.
TEST(ExampleBoardRun, ShowsEveryPhaseAndLeavesNoWorkFile) {
  TempDir board;
  for (const char* name : {"talvenor.cfg", "CALLERS.LOG", "count.dat"}) {
    writeFile(board / name, readFile(std::string(TALVENOR_SOURCE_DIR) + "/examples/board/" + name));
  }
  const RunResult run = runTalvenor(board.path(), {"talvenor.cfg"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("READING.........\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("DONE......\n"), std::string::npos) << run.out;
  for (const char* work : {"bull1.tmp", "lc1.wrk", "ti1.wrk", "bu1.tmp", "TMP1.TMP"}) {
    EXPECT_FALSE(exists(board / work)) << work;
  }
}

}  // namespace
}  // namespace talvenor::testing
