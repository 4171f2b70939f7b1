// Runs as root in a board directory where a second account may create names
// (anyone may write it; its sticky bit keeps the sysop's names from them, so
// the run's rules for what it trusts let it go ahead), while that account
// swaps a symbolic link (or a file of its own) in and out under one of the
// run's names in a tight loop, where it can. No run may open the victim, a file
// outside the board, or create or change anything outside the board, or
// publish the second account's bytes from a work file. A planted look-then-
// open, raced the same way, shows that the test catches what it looks for.
//
// TALVENOR_RACE_RUNS sets the runs per name (race_support.h).

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "race_support.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifndef _WIN32
const std::string kOtherBytes =
    "\"SECOND ACCOUNT\",\"9600\",\" 9\",\"12-22-26\",1,\"N\",0,0,0,\"X\",\"X\"";

// How the second account goes at a name.
enum class Attack {
  // A name the board holds (a shared file, the sysop's own link): a link
  // to the victim swapped in and out.
  kSwapAside,
  // A name the run creates (a work file, the lock): a link to the victim
  // and a file of the second account's own swapped in and out in turn.
  kPlant,
};

// Puts back `what` (the link to the victim, or the second account's own
// file) when a swap or the run has taken it away.
void remake(const std::string& what, const std::string& victim, bool link) {
  struct stat st {};
  if (::lstat(what.c_str(), &st) == 0) return;
  if (link) {
    (void)::symlink(victim.c_str(), what.c_str());
    return;
  }
  const int fd = ::open(what.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  (void)::write(fd, kOtherBytes.data(), kOtherBytes.size());
  (void)::write(fd, "\r\n", 2);
  ::close(fd);
}

// The second account's loop, bounded in time, ended by its process id. Each
// swap is one atomic exchange of two names, in and straight out again, so
// the name changes as fast as the system allows.
pid_t startAttacker(const std::string& dir, const std::string& name, const std::string& victim,
                    Attack attack) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::setgid(kOtherAccount) != 0 || ::setuid(kOtherAccount) != 0) ::_exit(2);
  if (::chdir(dir.c_str()) != 0) ::_exit(2);
  const std::string link = ".link-" + name;
  const std::string own = ".own-" + name;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (long i = 0; (i & 1023) != 0 || std::chrono::steady_clock::now() < deadline; ++i) {
    const bool useLink = attack == Attack::kSwapAside || (i & 1) == 0;
    const std::string& swapIn = useLink ? link : own;
    remake(swapIn, victim, useLink);
    if (::renameat2(AT_FDCWD, swapIn.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0) {
      // Every other swap stays in a moment longer: a look and an opening
      // may lie further apart than one exchange.
      if ((i & 2) != 0) ::sched_yield();
      (void)::renameat2(AT_FDCWD, swapIn.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE);
    } else if (errno == ENOENT && attack == Attack::kPlant) {
      // Nothing at the name yet: the planted object waits there.
      (void)::rename(swapIn.c_str(), name.c_str());
    }
  }
  ::_exit(0);
}

struct RaceCase {
  const char* name;
  Attack attack;
  // The board is the board's account's (daemon's), and a root run in its
  // directory runs as that account.
  bool boardAccount = false;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
  *out << c.name << (c.boardAccount ? " as the board's account" : " as root");
}

// A board as root keeps it, in a directory that anyone may write.
class RaceBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run as a second account";
    uid_t owner = 0;
    gid_t group = 0;
    if (boardAccount()) {
      const passwd* account = ::getpwnam("daemon");
      if (account == nullptr) GTEST_SKIP() << "no account daemon to be the board's";
      owner = account->pw_uid;
      group = account->pw_gid;
    }
    // The victim: a file outside the board that only the run's account may
    // read.
    ASSERT_EQ(::chmod(outside_.path().c_str(), 0755), 0);
    writeFile(victim(), crlf({"12-22-2026", " 77 "}));
    ASSERT_EQ(::chmod(victim().c_str(), 0600), 0);
    // The sysop's bulletin is a link of root's to a directory of the run's
    // account's.
    ASSERT_EQ(::chmod(published_.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((published_ / "pub").c_str(), 0755), 0);
    writeBoard(board_.path(),
               {.config = {.bulletin = "LASTCALL.BBS", .callerCount = "3"},
                .callerLog = crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL",
                                   "  Minutes on line:  12", "  Call ended Normally"}),
                .countDat = crlf({"12-22-2026", " 4 "}),
                .history = crlf({recordLine({.name = "AL BRANDT", .node = " 2"})})});
    writeFile(published_ / "pub/LASTCALL.BBS", "old bulletin\r\n");
    ASSERT_EQ(
        ::symlink((published_ / "pub/LASTCALL.BBS").c_str(), (board_ / "LASTCALL.BBS").c_str()), 0);
    for (const std::string& name :
         {victim(), outside_.path(), published_ / "pub", published_ / "pub/LASTCALL.BBS",
          board_ / "talvenor.cfg", board_ / "CALLERS.LOG", board_ / "count.dat",
          board_ / "MORVELT.TMP", board_.path()}) {
      ASSERT_EQ(::chown(name.c_str(), owner, group), 0) << name;
    }
    // Anyone may create names in the board's directory; its sticky bit
    // keeps them from the sysop's, so a run goes ahead there and meets
    // whatever the second account plants under the names it creates.
    ASSERT_EQ(::chmod(board_.path().c_str(), 01777), 0);
  }
  std::string victim() const { return outside_ / "victim"; }
  virtual bool boardAccount() const { return false; }

  TempDir board_;
  TempDir outside_;
  TempDir published_;
};

class LinkRace : public RaceBoard, public ::testing::WithParamInterface<RaceCase> {
 protected:
  bool boardAccount() const override { return GetParam().boardAccount; }
};

TEST_P(LinkRace, NoRunOpensChangesOrPublishesWhatTheSecondAccountSwapsIn) {
  const RaceCase& c = GetParam();
  Watch watch(outside_.path());
  const long runs = runsPerCase();
  const pid_t attacker = startAttacker(board_.path(), c.name, victim(), c.attack);
  long victimTouched = 0;
  long otherBytesPublished = 0;
  long stops = 0;
  for (long run = 0; run < runs; ++run) {
    const RunResult result =
        runBinaryWith(board_.path(), {"talvenor.cfg"}, {.killAfterSeconds = 60});
    if (watch.touched()) ++victimTouched;
    if (!result.err.empty()) ++stops;
    // Only a work file's swap is a second account's bytes published; its
    // own count.dat or MORVELT.TMP is the board's input like any other.
    const std::string bulletin = readFile(published_ / "pub/LASTCALL.BBS");
    if (bulletin.find("SECOND ACCOUNT") != std::string::npos) {
      if (c.attack == Attack::kPlant && std::string(c.name) != "MORVELT.LCK") {
        ++otherBytesPublished;
      }
      writeFile(published_ / "pub/LASTCALL.BBS", "old bulletin\r\n");
    }
  }
  EXPECT_TRUE(stopAttacker(attacker));
  if (watch.touched()) ++victimTouched;
  std::cout << "[ race     ] ";
  PrintTo(c, &std::cout);
  std::cout << ": " << runs << " runs, " << stops << " stopped or refused, " << victimTouched
            << " touched the victim, " << otherBytesPublished
            << " published the second account's bytes\n";
  EXPECT_EQ(victimTouched, 0);
  EXPECT_EQ(otherBytesPublished, 0);
  EXPECT_EQ(readFile(victim()), crlf({"12-22-2026", " 77 "}));
}

// Every name, as root and as the board's account.
std::vector<RaceCase> everyName() {
  static constexpr RaceCase kNames[] = {
      {"count.dat", Attack::kSwapAside},   {"MORVELT.TMP", Attack::kSwapAside},
      {"CALLERS.LOG", Attack::kSwapAside}, {"LASTCALL.BBS", Attack::kSwapAside},
      {"MORVELT.LCK", Attack::kPlant},     {"ti1.wrk", Attack::kPlant},
      {"TMP1.TMP", Attack::kPlant},        {"lc1.wrk", Attack::kPlant},
      {"bull1.tmp", Attack::kPlant},       {"bu1.tmp", Attack::kPlant}};
  std::vector<RaceCase> cases;
  for (const bool boardAccount : {false, true}) {
    for (RaceCase c : kNames) {
      c.boardAccount = boardAccount;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryName, LinkRace, ::testing::ValuesIn(everyName()),
                         [](const ::testing::TestParamInfo<RaceCase>& param) {
                           std::string name;
                           for (const char ch : std::string(param.param.name)) {
                             name += ch == '.' ? '_' : ch;
                           }
                           return param.param.boardAccount ? name + "_BoardAccount" : name;
                         });

// Why: a test that never sees the race would pass whatever the run does. A
// look at the name followed by an opening of the name, raced the same way,
// opens the victim.
TEST_F(RaceBoard, APlantedLookThenOpenIsCaught) {
  // Without the sticky bit the second account may swap the sysop's names.
  ASSERT_EQ(::chmod(board_.path().c_str(), 0777), 0);
  Watch watch(outside_.path());
  const pid_t attacker = startAttacker(board_.path(), "count.dat", victim(), Attack::kSwapAside);
  const std::string name = board_ / "count.dat";
  long tries = 0;
  bool caught = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!caught && std::chrono::steady_clock::now() < deadline) {
    ++tries;
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // A run does more between a look and an opening than this loop does;
      // on a busy machine of two cores the attacker may otherwise never run
      // between the two.
      std::this_thread::sleep_for(std::chrono::microseconds(tries % 200));
      const int fd = ::open(name.c_str(), O_RDONLY);
      if (fd >= 0) ::close(fd);
    }
    caught = watch.touched();
  }
  EXPECT_TRUE(stopAttacker(attacker));
  std::cout << "[ race     ] planted look-then-open: caught after " << tries << " tries\n";
  EXPECT_TRUE(caught) << tries << " tries";
}
#else
TEST(LinkRace, NeedsPosix) {
  GTEST_SKIP() << "a symbolic link takes an administrator's right on Windows";
}
#endif

}  // namespace
}  // namespace talvenor::testing
