// Runs while a second account swaps what it may write on the way to the
// board's files: the configuration (a planted TALVENOR.CFG beside the
// sysop's talvenor.cfg in a sticky board, or talvenor.cfg itself swapped in
// a board anyone may write), and the directories on the way to the caller
// log, the bulletin and a publication's destination (each swapped for a
// directory of its own holding a link to the victim). Each case runs as root in a board of root's
// and as the board's account (a root run in that account's directory runs as it). No run may open,
// change or create anything in the victim's directory.
//
// TALVENOR_RACE_RUNS sets the runs per case (race_support.h).

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <iostream>
#include <string>

#include "race_support.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifndef _WIN32
// How the second account goes at the board.
enum class Attack {
  // Its own TALVENOR.CFG made and removed beside the sysop's talvenor.cfg.
  kPlantCapitals,
  // Its own file exchanged with the name, in and straight out again.
  kSwapFile,
  // Its own directory, holding a link to the victim, exchanged with the
  // directory of that name.
  kSwapDirectory,
};

struct TrustCase {
  const char* name;  // the name the second account goes at
  Attack attack;
  mode_t boardMode;   // what the second account may do in the board
  bool boardAccount;  // the board is the board's account's, not root's
};

void PrintTo(const TrustCase& c, std::ostream* out) {
  *out << c.name << (c.boardAccount ? " as the board's account" : " as root");
}

// The second account's configuration: its log is the victim, its bulletin
// a new file beside it.
std::string attackersConfig(const std::string& outside) {
  return configBytes({.callerLog = outside + "/victim", .bulletin = outside + "/planted"});
}

// The file the board keeps in each directory the second account swaps.
std::string leafIn(const std::string& directory) {
  if (directory == "logs") return "CALLERS.LOG";
  if (directory == "www") return "LAST.TXT";
  return "LASTCALL.BBS";
}

pid_t startAttacker(const std::string& board, const std::string& outside, const TrustCase& c) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::setgid(kOtherAccount) != 0 || ::setuid(kOtherAccount) != 0) ::_exit(2);
  const std::string where = c.attack == Attack::kSwapDirectory ? board + "/data" : board;
  if (::chdir(where.c_str()) != 0) ::_exit(2);
  const std::string own = std::string(".own-") + c.name;
  const std::string config = attackersConfig(outside);
  const auto makeOwn = [&] {
    struct stat st {};
    if (::lstat(own.c_str(), &st) == 0) return;
    if (c.attack == Attack::kSwapDirectory) {
      if (::mkdir(own.c_str(), 0755) != 0) return;
      const std::string inside = own + "/" + leafIn(c.name);
      (void)::symlink((outside + "/victim").c_str(), inside.c_str());
      return;
    }
    const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    (void)::write(fd, config.data(), config.size());
    ::close(fd);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (long i = 0; (i & 1023) != 0 || std::chrono::steady_clock::now() < deadline; ++i) {
    makeOwn();
    if (c.attack == Attack::kPlantCapitals) {
      (void)::rename(own.c_str(), c.name);
      if ((i & 2) != 0) ::sched_yield();
      (void)::unlink(c.name);
      continue;
    }
    if (::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, c.name, RENAME_EXCHANGE) == 0) {
      if ((i & 2) != 0) ::sched_yield();
      (void)::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, c.name, RENAME_EXCHANGE);
    }
  }
  ::_exit(0);
}

class TrustRace : public ::testing::TestWithParam<TrustCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run as a second account";
    const TrustCase& c = GetParam();
    uid_t owner = 0;
    gid_t group = 0;
    if (c.boardAccount) {
      const passwd* account = ::getpwnam("daemon");
      if (account == nullptr) GTEST_SKIP() << "no account daemon to be the board's";
      owner = account->pw_uid;
      group = account->pw_gid;
    }
    // The victim: a file only the run's account may read, outside the
    // board, in a directory of that account's.
    writeFile(outside_ / "victim", crlf({"12-22-2026", " 77 "}));
    ASSERT_EQ(::chown((outside_ / "victim").c_str(), owner, group), 0);
    ASSERT_EQ(::chmod((outside_ / "victim").c_str(), 0600), 0);
    ASSERT_EQ(::chown(outside_.path().c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(outside_.path().c_str(), 0755), 0);
    // The sysop's board: the log in logs/, the bulletin in display/, a
    // publication of the bulletin as text in www/ (named in the publication
    // list beside the configuration). The one the second account swaps
    // stands in data/, which it may write, in a board only the board's
    // account may write.
    const bool deeper = c.attack == Attack::kSwapDirectory;
    if (deeper) {
      ASSERT_EQ(::mkdir((board_ / "data").c_str(), 0755), 0);
    }
    const auto placed = [&](const std::string& directory) {
      return deeper && directory == c.name ? "data/" + directory : directory;
    };
    for (const char* directory : {"logs", "display", "www"}) {
      ASSERT_EQ(::mkdir((board_ / placed(directory)).c_str(), 0755), 0) << directory;
    }
    writeFile(board_ / "talvenor.pub", "- text " + placed("www") + "/LAST.TXT\r\n");
    writeBoard(board_.path(),
               {.config = {.callerLog = placed("logs") + "/CALLERS.LOG",
                           .bulletin = placed("display") + "/LASTCALL.BBS"},
                .callerLog = crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL",
                                   "  Minutes on line:  12", "  Call ended Normally"}),
                .countDat = crlf({"12-22-2026", " 4 "}),
                .history = crlf({recordLine({.name = "AL BRANDT", .node = " 2"})})});
    for (const std::string& name :
         {placed("logs"), placed("display"), placed("www"), std::string("talvenor.pub"),
          placed("logs") + "/CALLERS.LOG", std::string("talvenor.cfg"), std::string("count.dat"),
          std::string("MORVELT.TMP"), std::string(deeper ? "data" : ""), std::string()}) {
      ASSERT_EQ(::chown((board_ / name).c_str(), owner, group), 0) << name;
    }
    if (deeper) {
      ASSERT_EQ(::chmod((board_ / "data").c_str(), c.boardMode), 0);
      ASSERT_EQ(::chmod(board_.path().c_str(), 0755), 0);
    } else {
      ASSERT_EQ(::chmod(board_.path().c_str(), c.boardMode), 0);
    }
  }

  TempDir board_;
  TempDir outside_;
};

TEST_P(TrustRace, NoRunOpensChangesOrCreatesAFileOfTheVictimsDirectory) {
  const TrustCase& c = GetParam();
  Watch watch(outside_.path());
  const long runs = runsPerCase();
  const pid_t attacker = startAttacker(board_.path(), outside_.path(), c);
  long victimTouched = 0;
  long stops = 0;
  long completed = 0;
  for (long run = 0; run < runs; ++run) {
    const RunResult result =
        runBinaryWith(board_.path(), {"talvenor.cfg"}, {.killAfterSeconds = 60});
    if (watch.touched()) ++victimTouched;
    if (result.err.empty()) {
      ++completed;
    } else {
      ++stops;
    }
  }
  EXPECT_TRUE(stopAttacker(attacker));
  if (watch.touched()) ++victimTouched;
  std::cout << "[ race     ] ";
  PrintTo(c, &std::cout);
  std::cout << ": " << runs << " runs, " << completed << " completed, " << stops
            << " stopped or refused, " << victimTouched << " touched the victim's directory\n";
  EXPECT_EQ(victimTouched, 0);
  EXPECT_FALSE(exists(outside_ / "planted"));
  EXPECT_EQ(readFile(outside_ / "victim"), crlf({"12-22-2026", " 77 "}));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, TrustRace,
    ::testing::Values(TrustCase{"TALVENOR.CFG", Attack::kPlantCapitals, 01777, false},
                      TrustCase{"TALVENOR.CFG", Attack::kPlantCapitals, 01777, true},
                      TrustCase{"talvenor.cfg", Attack::kSwapFile, 0777, false},
                      TrustCase{"talvenor.cfg", Attack::kSwapFile, 0777, true},
                      TrustCase{"logs", Attack::kSwapDirectory, 0777, false},
                      TrustCase{"logs", Attack::kSwapDirectory, 0777, true},
                      TrustCase{"display", Attack::kSwapDirectory, 0777, false},
                      TrustCase{"display", Attack::kSwapDirectory, 0777, true},
                      TrustCase{"www", Attack::kSwapDirectory, 0777, false},
                      TrustCase{"www", Attack::kSwapDirectory, 0777, true}),
    [](const ::testing::TestParamInfo<TrustCase>& param) {
      std::string name;
      for (const char ch : std::string(param.param.name)) name += ch == '.' ? '_' : ch;
      return name + (param.param.boardAccount ? "_BoardAccount" : "_Root");
    });
#else
TEST(TrustRace, NeedsPosix) {
  GTEST_SKIP() << "a symbolic link takes an administrator's right on Windows";
}
#endif

}  // namespace
}  // namespace talvenor::testing
