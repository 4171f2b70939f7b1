#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console_streams.h"
#include "platform/file.h"
#include "platform/platform_internal.h"
#include "platform/process_lock.h"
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

// The waits the lock's stop line and the console's warning name, to the
// tenth: a board's run says its console wait of 5 seconds as "5 seconds".
TEST(WaitText, NamesAWaitToTheTenthOfASecond) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{platform::kConsoleWaitSeconds, "5 seconds"},
               {0.3, "0.3 seconds"},
               {10.0, "10 seconds"},
               {2.54, "2.5 seconds"},
               {0.25, "0.3 seconds"}};
  for (const auto& c : cases) EXPECT_EQ(platform::secondsText(c.seconds), c.text) << c.seconds;
}

// What another process gets when it opens `path` for exclusive use in
// `mode`: true when the opening succeeded.
bool otherProcessCanOpenExclusively(const std::string& path, platform::File::Mode mode) {
#ifdef _WIN32
  // No fork here; the lock belongs to the open file on Windows, so a second
  // opening in this process is kept out as another process would be.
  try {
    platform::File::openForExclusiveUse(path, mode).close();
  } catch (const RunFailure&) {
    return false;
  }
  return true;
#else
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int status = 0;
    try {
      platform::File::openForExclusiveUse(path, mode).close();
    } catch (const RunFailure&) {
      status = 1;
    }
    ::_exit(status);
  }
  const int status = waitFor(pid);
  if (status > 1) throw std::runtime_error("the other process did not exit");
  return status == 0;
#endif
}

TEST(ExclusiveUse, KeepsOtherProcessesOutUntilClosed) {
  using Mode = platform::File::Mode;
  TempDir dir;
  const std::string path = dir / "MORVELT.TMP";
  const std::string history = "\"A\"\r\n";
  const auto name = [](Mode mode) { return mode == Mode::kRead ? "reading" : "writing"; };
  for (const Mode holder : {Mode::kRead, Mode::kReadWriteCreate}) {
    for (const Mode other : {Mode::kRead, Mode::kReadWriteCreate}) {
      writeFile(path, history);
      platform::File held = platform::File::openForExclusiveUse(path, holder);
      EXPECT_FALSE(otherProcessCanOpenExclusively(path, other))
          << "held for " << name(holder) << ", other " << name(other);
      held.close();
      EXPECT_TRUE(otherProcessCanOpenExclusively(path, other))
          << "after close, other " << name(other);
      EXPECT_EQ(readFile(path), history);
    }
  }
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

#ifdef F_OFD_GETLK
constexpr uid_t kOtherAccount = 65534;
constexpr uid_t kBoardAccount = 4321;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class LockFileBits : public ::testing::Test {
 protected:
  LockFileBits() { EXPECT_EQ(::chmod(dir_.path().c_str(), 0755), 0); }
  std::string path() const { return dir_ / "MORVELT.LCK"; }
  TempDir dir_;
  std::vector<std::string> warnings_;
  WarningSink warn_ = [this](const std::string& w) { warnings_.push_back(w); };
};

// Why: a lock file that another account could open let that account stop
// every run. A new one is the board's alone, whatever the umask.
TEST_F(LockFileBits, ANewLockFileIsTheBoardsAloneWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    ::unlink(path().c_str());
    const mode_t old = ::umask(mask);
    { const platform::ProcessLock lock = platform::ProcessLock::acquire(path(), 0.2, warn_); }
    ::umask(old);
    EXPECT_EQ(modeOf(path()), 0600u) << "umask " << mask;
  }
  EXPECT_EQ(warnings_, std::vector<std::string>{});
}

// Where the board's nodes share one group (a set-group-ID directory of one
// of the run's groups) the group may open it too; root acts for the board
// directory's owner.
TEST_F(LockFileBits, ASharedGroupsDirectoryGivesTheGroupTheLockAndRootGivesItTheBoard) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a directory to another account";
  ASSERT_EQ(::chown(dir_.path().c_str(), kBoardAccount, kBoardAccount + 1), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 02770), 0);
  { const platform::ProcessLock lock = platform::ProcessLock::acquire(path(), 0.2, warn_); }
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, kBoardAccount);
  EXPECT_EQ(st.st_gid, kBoardAccount + 1);
  EXPECT_EQ(warnings_, std::vector<std::string>{});
  // Without the set-group-ID bit the group is no sharer of it.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0770), 0);
  { const platform::ProcessLock lock = platform::ProcessLock::acquire(path(), 0.2, warn_); }
  EXPECT_EQ(modeOf(path()), 0600u);
  EXPECT_EQ(warnings_, std::vector<std::string>{
                           path() + " could be written by other accounts (mode 0660); it is now "
                                    "mode 0600"});
}

// Why: any account that could read MORVELT.LCK held off every run with a
// read-only open. Whatever lock such an account takes, the run takes the
// lock at once, on a new lock file that account cannot open.
TEST_F(LockFileBits, NoLockTakenByAnotherAccountHoldsOffARun) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act as another account";
  static const struct {
    LockHold hold;
    mode_t mode;
    const char* warning;
  } kCases[] = {
      {LockHold::kRecordReadLock, 0644,
       "could be read by other accounts (mode 0644); it is now mode 0600"},
      {LockHold::kProcessReadLock, 0644,
       "could be read by other accounts (mode 0644); it is now mode 0600"},
      {LockHold::kSharedFlock, 0644,
       "could be read by other accounts (mode 0644); it is now mode 0600"},
      {LockHold::kExclusiveFlock, 0604,
       "could be read by other accounts (mode 0604); it is now mode 0600"},
      {LockHold::kRecordWriteLock, 0666,
       "could be written by other accounts (mode 0666); it is now mode 0600"},
  };
  for (const auto& c : kCases) {
    const std::string what = "hold " + std::to_string(static_cast<int>(c.hold));
    ::unlink(path().c_str());
    writeFile(path(), "");
    ASSERT_EQ(::chmod(path().c_str(), c.mode), 0);
    warnings_.clear();
    const OtherAccountLock other(path(), kOtherAccount, c.hold);
    ASSERT_TRUE(other.held()) << what;
    EXPECT_NO_THROW({
      const platform::ProcessLock lock = platform::ProcessLock::acquire(path(), 0.5, warn_);
    }) << what;
    EXPECT_EQ(warnings_, std::vector<std::string>{path() + " " + c.warning}) << what;
    EXPECT_EQ(modeOf(path()), 0600u) << what;
    EXPECT_FALSE(accountMayOpen(path(), kOtherAccount)) << what;
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"MORVELT.LCK"}) << what;
  }
}

// A lock file the sysop keeps elsewhere, through a link of the board's, is
// theirs to mend: told, never changed.
TEST_F(LockFileBits, ALinkedLockFileThatOthersCouldReadIsToldNotChanged) {
  TempDir elsewhere;
  const std::string target = elsewhere / "run.lock";
  writeFile(target, "");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0);
  { const platform::ProcessLock lock = platform::ProcessLock::acquire(path(), 0.2, warn_); }
  EXPECT_EQ(warnings_, std::vector<std::string>{
                           path() + " could be read by other accounts (mode 0640), whose lock "
                                    "would hold off every run; make it mode 0600"});
  EXPECT_EQ(modeOf(target), 0640u);
}

// The board's own lock on an older lock file (a run of an earlier version,
// which made it 0644) is a run's: it is waited for, not taken over; so is
// one whose replacement another run has under way.
TEST_F(LockFileBits, ABoardRunsLockIsWaitedForNotTakenOver) {
  writeFile(path(), "");
  ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
  platform::File older = platform::File::open(path(), platform::File::Mode::kReadWriteCreate);
  ASSERT_TRUE(older.tryLockForRun());
  EXPECT_EQ(failureOf([this] { platform::ProcessLock::acquire(path(), 0.2, warn_); }),
            "cannot lock " + path() + ": held by another run for 0.2 seconds");
  EXPECT_EQ(warnings_, std::vector<std::string>{
                           path() + " could be read by other accounts (mode 0644); it is now "
                                    "mode 0600"});
  older.close();

  if (::geteuid() != 0) return;
  // A replacement under way: its taker's name, held by the run at it.
  const std::string taker = dir_ / ".MORVELT.LCK.talvenor-new";
  platform::File atIt = platform::File::open(taker, platform::File::Mode::kReadWriteCreate);
  ASSERT_TRUE(atIt.tryLockForRun());
  {
    const OtherAccountLock other(path(), kOtherAccount, LockHold::kRecordReadLock);
    ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
    EXPECT_EQ(failureOf([this] { platform::ProcessLock::acquire(path(), 0.2, warn_); }),
              "cannot lock " + path() + ": held by another run for 0.2 seconds");
    // A killed run's taker is cleared away.
    atIt.close();
    EXPECT_NO_THROW(platform::ProcessLock::acquire(path(), 0.5, warn_));
  }
  EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"MORVELT.LCK"});
}
#endif

}  // namespace
}  // namespace talvenor::testing
