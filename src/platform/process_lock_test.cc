#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

#ifdef F_OFD_GETLK
// Why: a node on another machine sees only what the file server is told. A
// record lock is what NFS and the Linux SMB client send on; an flock is kept
// on the client by some of them, and then keeps no remote run out.
TEST(ProcessLockTest, TheRunLockIsAWholeFileRecordLockAndNoFlock) {
  TempDir dir;
  const std::string path = dir / "MORVELT.LCK";
  const platform::ProcessLock held = platform::ProcessLock::acquire(path, 1.0);

  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(other, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_WRLCK);
  EXPECT_EQ(probe.l_start, 0);
  EXPECT_EQ(probe.l_len, 0);
  // Linux keeps flock apart from record locks on a local disk.
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}
#endif

}  // namespace
}  // namespace talvenor::testing
