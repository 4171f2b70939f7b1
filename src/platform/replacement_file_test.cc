#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include "platform/platform.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

void makeOld(const std::string& path, int secondsAgo) {
  timeval times[2];
  ::gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

TEST(ReplacementFileTest, CommitReplacesTheTargetAndLeavesNothingBeside) {
  TempDir dir;
  writeFile(dir / "count.dat", "old");
  {
    platform::ReplacementFile replacement(dir / "count.dat");
    replacement.file().writeAll("new", 3);
    EXPECT_EQ(readFile(dir / "count.dat"), "old");
    replacement.commit();
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"count.dat", "new"}}));
}

// Why: a run killed between writing and renaming leaves its new file behind;
// later runs clear such leftovers once they are old, so they cannot pile up.
TEST(ReplacementFileTest, OldLeftoversOfKilledRunsAreSweptAndFreshOnesKept) {
  TempDir dir;
  writeFile(dir / "count.dat", "old");
  writeFile(dir / ".count.dat.Ab12Cd", "left by a killed run");
  makeOld(dir / ".count.dat.Ab12Cd", 3600);
  writeFile(dir / ".count.dat.Zz99Yy", "another run right now");
  writeFile(dir / ".count.dat.toolong1", "not ours");
  makeOld(dir / ".count.dat.toolong1", 3600);
  writeFile(dir / ".other.dat.Ab12Cd", "another file's");
  makeOld(dir / ".other.dat.Ab12Cd", 3600);

  platform::copyFileReplacing(dir / "count.dat", dir / "count.dat");

  EXPECT_FALSE(exists(dir / ".count.dat.Ab12Cd"));
  EXPECT_TRUE(exists(dir / ".count.dat.Zz99Yy"));
  EXPECT_TRUE(exists(dir / ".count.dat.toolong1"));
  EXPECT_TRUE(exists(dir / ".other.dat.Ab12Cd"));
  EXPECT_EQ(readFile(dir / "count.dat"), "old");
}

TEST(ReplacementFileTest, WithoutCommitTheOldFileStaysAndTheNewOneGoes) {
  TempDir dir;
  writeFile(dir / "MORVELT.TMP", "history");
  {
    platform::ReplacementFile replacement(dir / "MORVELT.TMP");
    replacement.file().writeAll("half", 4);
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"MORVELT.TMP", "history"}}));
}

}  // namespace
}  // namespace talvenor::testing
