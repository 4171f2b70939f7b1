#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

TEST(ProcessLockTest, AHeldLockStopsTheSecondTakerAfterItsWaitAndIsFreeOnceDropped) {
  TempDir dir;
  const std::string path = dir / "MORVELT.LCK";
  {
    const platform::ProcessLock first = platform::ProcessLock::acquire(path, 1.0);
    EXPECT_EQ(failureOf([&path] { platform::ProcessLock::acquire(path, 0.2); }),
              "cannot lock " + path + ": held by another run for 0.2 seconds");
  }
  EXPECT_NO_THROW(platform::ProcessLock::acquire(path, 0.2));
}

}  // namespace
}  // namespace talvenor::testing
