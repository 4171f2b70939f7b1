// A failure to look at a file made by the system itself (strace's fault
// injection, outside the run's own fault seam): a file that cannot be looked
// at is never taken for a missing one, and a bulletin whose owner and bits
// cannot be read is not published without them.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "node_rounds.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifndef _WIN32
constexpr const char* kStrace = "/usr/bin/strace";
constexpr const char* kLooks = "newfstatat,statx,fstat,lstat,stat";
const std::string kOldBulletin = "yesterday's bulletin\r\n";

// The reason when strace cannot run here (missing, or no ptrace allowed).
std::string straceMissing() {
  if (::access(kStrace, X_OK) != 0) return "strace is not installed";
  TempDir dir;
  const RunResult probe =
      runProgramAlone(kStrace, dir.path(), {"-o", "/dev/null", "/bin/true"}, {});
  if (probe.exitStatus != 0) return "strace cannot trace here: " + probe.err;
  return {};
}

BoardFiles smallBoard() {
  return {.callerLog = crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
          .countDat = crlf({"12-22-2026", " 4 "}),
          .history = crlf({recordLine({.name = "AL BRANDT", .node = " 2"})})};
}

// A run of the fixed-clock talvenor in `dir` whose system calls `calls`
// on `name` (and nothing else) fail with `error`. The name is given as the
// run names it, relative, which strace notes on a line of its own.
RunResult runFailing(const TempDir& dir, const std::string& name, const std::string& calls,
                     const std::string& error) {
  RunResult run = runProgramAlone(
      kStrace, dir.path(),
      {"-qq", "-f", "-o", "/dev/null", "-P", name, "-e", "trace=" + calls, "-e",
       "inject=" + calls + ":error=" + error, TALVENOR_FIXED_CLOCK_BINARY, "talvenor.cfg"},
      // The sanitizers' leak check cannot run under a tracer.
      {std::string("TALVENOR_TEST_CLOCK=") + kRunClock, "ASAN_OPTIONS=detect_leaks=0"});
  std::string err;
  for (std::size_t start = 0, end; start < run.err.size(); start = end + 1) {
    end = std::min(run.err.find('\n', start), run.err.size());
    const std::string line = run.err.substr(start, end + 1 - start);
    if (line.find("strace: Requested path") == std::string::npos) err += line;
  }
  run.err = err;
  return run;
}
#endif

TEST(SystemCallFaults, AFileThatCannotBeLookedAtStopsTheRunAndStaysAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "strace is a Linux tool";
#else
  if (const std::string reason = straceMissing(); !reason.empty()) GTEST_SKIP() << reason;
  static const struct {
    const char* name;
    const char* calls;
    const char* error;
    const char* err;
  } kCases[] = {
      {"MORVELT.TMP", kLooks, "EIO",
       "talvenor: cannot examine MORVELT.TMP in {dir}: "
       "Input/output error\n"},
      {"MORVELT.TMP", kLooks, "EACCES",
       "talvenor: cannot examine MORVELT.TMP in {dir}: "
       "Permission denied\n"},
      {"MORVELT.TMP", "openat", "EIO",
       "talvenor: cannot open MORVELT.TMP in {dir}: "
       "Input/output error\n"},
      {"count.dat", kLooks, "EIO",
       "talvenor: cannot examine count.dat in {dir}: "
       "Input/output error\n"},
      {"count.dat", "openat", "EACCES",
       "talvenor: cannot open count.dat in {dir}: "
       "Permission denied\n"},
      {"talvenor.cfg", kLooks, "EIO",
       "talvenor: cannot examine talvenor.cfg in {dir}: "
       "Input/output error\n"},
      {"CALLERS.LOG", "openat", "EIO",
       "talvenor: cannot open CALLERS.LOG in {dir}: "
       "Input/output error\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    writeBoard(board.path(), smallBoard());
    writeFile(board / "LASTCALL.BBS", kOldBulletin);
    const RunResult run = runFailing(board, c.name, c.calls, c.error);
    const std::string what = std::string(c.name) + " " + c.calls + " " + c.error;
    EXPECT_EQ(run.exitStatus, 0) << what;
    EXPECT_EQ(run.err, inDirectory(c.err, board)) << what;
    // The history and the bulletin as they were, whatever stage stopped.
    EXPECT_EQ(readFile(board / "MORVELT.TMP"), *smallBoard().history) << what;
    EXPECT_EQ(readFile(board / "LASTCALL.BBS"), kOldBulletin) << what;
  }
#endif
}

// Why: on a board over NFS every run stopped with "cannot lock
// MORVELT.TMP: Bad file descriptor": the Linux NFS client takes flock as a
// record lock, and an exclusive one on a file opened to be read is EBADF.
// The history is then read under a shared lock, and the run completes.
TEST(SystemCallFaults, AHistoryThatTakesNoExclusiveLockWhereItIsReadIsReadUnderAShared) {
#ifdef _WIN32
  GTEST_SKIP() << "strace is a Linux tool";
#else
  if (const std::string reason = straceMissing(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir board;
  writeBoard(board.path(), smallBoard());
  const RunResult run = runFailing(board, "MORVELT.TMP", "flock", "EBADF:when=1");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile(board / "count.dat"), crlf({"12-22-2026", " 5 "}));
  EXPECT_EQ(historyNames(readFile(board / "MORVELT.TMP")),
            (std::vector<std::string>{"AL BRANDT", "JANE Q ROE"}));
#endif
}

TEST(SystemCallFaults, ABulletinWhoseOwnerAndBitsCannotBeReadIsNotPublished) {
#ifdef _WIN32
  GTEST_SKIP() << "strace is a Linux tool";
#else
  if (const std::string reason = straceMissing(); !reason.empty()) GTEST_SKIP() << reason;
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another account";
  // The board's own account owns the directory and the bulletin; the run
  // as root runs as that account.
  const passwd* account = ::getpwnam("daemon");
  if (account == nullptr) GTEST_SKIP() << "no account daemon to be the board's";
  const uid_t kBoardAccount = account->pw_uid;
  const gid_t kBoardGroup = account->pw_gid;
  TempDir board;
  writeBoard(board.path(), smallBoard());
  const std::string bulletin = board / "LASTCALL.BBS";
  writeFile(bulletin, kOldBulletin);
  ASSERT_EQ(::chown(bulletin.c_str(), kBoardAccount, kBoardGroup), 0);
  ASSERT_EQ(::chmod(bulletin.c_str(), 0640), 0);
  ASSERT_EQ(::chown(board.path().c_str(), kBoardAccount, kBoardGroup), 0);

  const RunResult run = runFailing(board, "LASTCALL.BBS", kLooks, "EIO");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "talvenor: warning: the bulletin was not published: cannot replace LASTCALL.BBS: "
            "Input/output error\n");
  EXPECT_EQ(readFile(bulletin), kOldBulletin);
  struct stat st {};
  ASSERT_EQ(::stat(bulletin.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kBoardAccount);
  EXPECT_EQ(st.st_gid, kBoardGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The rest of the run went on: the call is counted and listed.
  EXPECT_EQ(readFile(board / "count.dat"), crlf({"12-22-2026", " 5 "}));
  EXPECT_EQ(workFilesIn(board.path(), "1"), std::vector<std::string>{});
#endif
}

}  // namespace
}  // namespace talvenor::testing
