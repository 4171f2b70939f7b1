/*
 * Checks that the size bound is applied before any read, with the exact wording of the failure,
 * and that an output path is matched to the input by the file it reaches and not by its spelling.
 * The files are made in a temporary directory, and reads are counted through the platform's fault
 * plan.
 */
#include "view/view_input.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fault_plan.h"
#include "test_support.h"

namespace talvenor::view {
namespace {

using talvenor::testing::failureOf;
using talvenor::testing::TempDir;
using talvenor::testing::writeFile;

long readsOf(const std::string& path, std::string& failure) {
  platform::setFaultPlan({});
  failure = failureOf([&] { readViewInput(path); });
  return platform::fileOperationCount(platform::FileOperation::kRead);
}

// The size is known before the first read: a file over the bound costs no
// read at all, one at the bound is read whole.
TEST(ViewInput, AFileOverTheBoundIsRefusedBeforeAByteIsRead) {
  TempDir dir;
  const std::string huge = dir / "HUGE.BBS";
  writeFile(huge, "");
  // Resizing gives the file its length without the test writing 64 MB itself.
  std::filesystem::resize_file(huge, kMaxInputBytes + 1);
  std::string failure;
  EXPECT_EQ(readsOf(huge, failure), 0);
  EXPECT_EQ(failure, "cannot read " + huge +
                         ": it is 67108865 bytes, more than the 67108864 bytes (64 MB) that a "
                         "bulletin or history may hold");

  // Exactly at the bound, which is still allowed: the comparison in readViewInput is strict.
  std::filesystem::resize_file(huge, kMaxInputBytes);
  EXPECT_GT(readsOf(huge, failure), 0);
  EXPECT_EQ(failure, "(no failure)");
  EXPECT_EQ(readViewInput(huge).size(), kMaxInputBytes);
}

TEST(ViewInput, TheOutputNamesTheInput) {
  TempDir dir;
  writeFile(dir / "A.BBS", "a");
  writeFile(dir / "B.BBS", "a");
  // The directory has to exist for "sub/../A.BBS" to resolve to A.BBS.
  std::filesystem::create_directory(dir / "sub");
  const struct {
    std::string input;
    std::string output;
    bool same;
  } cases[] = {
      {dir / "A.BBS", dir / "A.BBS", true},
      {dir / "A.BBS", dir / "sub/../A.BBS", true},
      {dir / "A.BBS", dir / "B.BBS", false},
      {dir / "A.BBS", dir / "NEW.BBS", false},
      {dir / "A.BBS", "", false},
      {"-", "-", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outputIsInput(c.input, c.output), c.same) << c.input << " " << c.output;
  }
}

}  // namespace
}  // namespace talvenor::view
