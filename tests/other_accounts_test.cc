// Runs where another account owns, links or locks what the board holds:
// its links at the shared files, what it could write on the way to them,
// its files under the bulletin's name, its read-only lock of MORVELT.LCK.
// Most of it needs root, to give files to other accounts.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "hostile_board.h"
#include "race_support.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

// Why: a link that another account planted at a shared file would let a
// run as root read any file into the bulletin or replace it with history
// lines; only links of the run's own account, root or the directory's owner
// are followed.
TEST_F(HostileDirectory, ALinkOfAnotherAccountAtASharedFileIsAStopLine) {
#ifdef _WIN32
  GTEST_SKIP() << "a symbolic link takes an administrator's right on Windows, so no other "
                  "account plants one";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
  static const struct {
    const char* name;
    std::string victimBytes;  // what the sysop's own link may point at
    const char* err;
  } kCases[] = {
      {"MORVELT.LCK", "",
       "talvenor: cannot open MORVELT.LCK: it is a symbolic link of another account\n"},
      {"count.dat", crlf({"12-22-2026", " 4 "}),
       "talvenor: cannot open count.dat: it is a symbolic link of another account\n"},
      {"MORVELT.TMP", crlf({recordLine({.name = "AL BRANDT", .node = " 2"})}),
       "talvenor: cannot open MORVELT.TMP: it is a symbolic link of another account\n"},
      {"LASTCALL.BBS", kOldBulletin,
       "talvenor: warning: the bulletin was not published: cannot open LASTCALL.BBS: it is a "
       "symbolic link of another account\n"},
  };
  for (const auto& c : kCases) {
    const std::string& victimBytes = c.victimBytes;
    TempDir site;
    writeBoard(site.path(), board());
    const std::string victim = elsewhere_ / (std::string("victim-of-") + c.name);
    writeFile(victim, victimBytes);
    // A lock file kept elsewhere is the board's alone, as a run makes one.
    if (std::string(c.name) == "MORVELT.LCK") {
      ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    }
    std::filesystem::remove(site / c.name);
    ASSERT_EQ(::symlink(victim.c_str(), (site / c.name).c_str()), 0);
    ASSERT_EQ(::lchown((site / c.name).c_str(), 4321, 4321), 0);
    const RunResult result = runBinaryWith(site.path(), {"talvenor.cfg"}, {});
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(readFile(victim), victimBytes) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(site / c.name)) << c.name;

    // The same link made by the directory's owner is the sysop's own.
    ASSERT_EQ(::lchown((site / c.name).c_str(), 0, 0), 0);
    EXPECT_EQ(runBinaryWith(site.path(), {"talvenor.cfg"}, {}).err, "") << c.name;
  }
#endif
}

// Why: a configuration, a history or a directory on the way that another
// account could write let that account name the log and the bulletin of a
// root run, or swap a directory of its own in; only what the run's account
// or root wrote is used, and anything else stops the run with one line
// before it touches a board file. A sticky directory keeps accounts from
// each other's names and is no such directory; a link of root's to a
// directory of root's is followed.
TEST_F(HostileDirectory, WhatAnotherAccountCouldWriteStopsTheRunBeforeItTouchesAnything) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows access lists are the sysop's to set; no bits are read there";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file or directory another owner";
  const std::string pub = elsewhere_ / "pub";
  // What is set up before the run: the bits of the board's directory and of
  // the other one (pub), who owns pub, the configuration's name, and where
  // the configuration puts the log and the bulletin.
  struct Case {
    const char* what;
    mode_t board = 0700;
    mode_t pubMode = 0755;
    uid_t pubOwner = 0;
    const char* configPath = "talvenor.cfg";
    const char* callerLog = "CALLERS.LOG";
    const char* bulletin = "LASTCALL.BBS";
    // Set up in the board before the run.
    enum class Extra {
      kNone,
      kCountWritable,
      kForeignCapitals,
      kRootLink,
      kForeignLink,
      kGroupPub
    } extra = Extra::kNone;
    // Run with --trust-share, which leaves a local file system's modes
    // checked.
    bool trustShare = false;
    std::string err = {};  // "" for a run that completes
  };
  using Extra = Case::Extra;
  const Case kCases[] = {
      {.what = "a board as the manual sets it up"},
      {.what = "a sticky board directory", .board = 01777},
      {.what = "the board's directory",
       .board = 0777,
       .err = "cannot use talvenor.cfg in {board}: {board} can be written by other accounts "
              "(mode 0777)"},
      {.what = "the board's directory, on a local disk with --trust-share",
       .board = 0777,
       .trustShare = true,
       .err = "cannot use talvenor.cfg in {board}: {board} can be written by other accounts "
              "(mode 0777)"},
      {.what = "the board's directory, by others only",
       .board = 0757,
       .pubMode = 0777,
       .bulletin = "{pub}/LASTCALL.BBS",
       .err = "cannot use talvenor.cfg in {board}: {board} can be written by other accounts "
              "(mode 0757)"},
      {.what = "the configuration's directory",
       .pubMode = 0777,
       .configPath = "{pub}/talvenor.cfg",
       .err = "cannot use {pub}/talvenor.cfg: {pub} can be written by other accounts (mode 0777)"},
      {.what = "the log's directory",
       .pubMode = 0777,
       .callerLog = "{pub}/CALLERS.LOG",
       .err = "cannot use {pub}/CALLERS.LOG: {pub} can be written by other accounts (mode 0777)"},
      {.what = "the bulletin's directory",
       .pubMode = 0777,
       .bulletin = "{pub}/LASTCALL.BBS",
       .err = "cannot use {pub}/LASTCALL.BBS: {pub} can be written by other accounts (mode 0777)"},
      {.what = "the bulletin's directory, by the run's own group",
       .pubMode = 0775,
       .bulletin = "{pub}/LASTCALL.BBS"},
      {.what = "the bulletin's directory, by a group of others",
       .pubMode = 0775,
       .bulletin = "{pub}/LASTCALL.BBS",
       .extra = Extra::kGroupPub,
       .err = "cannot use {pub}/LASTCALL.BBS: {pub} can be written by other accounts (mode 0775, "
              "group 4322)"},
      {.what = "the bulletin's directory of another account's",
       .pubOwner = 4321,
       .bulletin = "{pub}/LASTCALL.BBS",
       .err = "cannot use {pub}/LASTCALL.BBS: {pub} is owned by uid 4321, neither the run's "
              "account nor root"},
      {.what = "a sticky directory of another account's on the way",
       .pubMode = 01777,
       .pubOwner = 4321,
       .callerLog = "{pub}/CALLERS.LOG",
       .err = "cannot use {pub}/CALLERS.LOG: {pub} is owned by uid 4321, neither the run's "
              "account nor root"},
      {.what = "count.dat",
       .extra = Extra::kCountWritable,
       .err = "cannot use count.dat in {board}: count.dat can be written by other accounts (mode "
              "0666)"},
      {.what = "a configuration of another account's in capitals",
       .configPath = "TALVENOR.CFG",
       .extra = Extra::kForeignCapitals,
       .err = "cannot use TALVENOR.CFG in {board}: TALVENOR.CFG is owned by uid 4321, neither "
              "the run's account nor root"},
      {.what = "the sysop's link to the bulletin's directory",
       .bulletin = "display/LASTCALL.BBS",
       .extra = Extra::kRootLink},
      {.what = "another account's link to the bulletin's directory",
       .bulletin = "display/LASTCALL.BBS",
       .extra = Extra::kForeignLink,
       .err = "cannot use display/LASTCALL.BBS in {board}: display is a symbolic link that is "
              "owned by uid 4321, neither the run's account nor root"},
      {.what = "the sysop's link to another account's directory",
       .pubOwner = 4321,
       .bulletin = "display/LASTCALL.BBS",
       .extra = Extra::kRootLink,
       .err = "cannot use display/LASTCALL.BBS in {board}: {pub} is owned by uid 4321, neither "
              "the run's account nor root"},
  };
  for (const Case& c : kCases) {
    TempDir site;
    std::filesystem::remove_all(pub);
    ASSERT_EQ(::mkdir(pub.c_str(), 0755), 0);
    const auto filled = [&](std::string text) {
      for (const auto& [tag, value] :
           {std::pair<std::string, std::string>{"{board}", std::filesystem::canonical(site.path())},
            {"{pub}", pub}}) {
        for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag)) {
          text.replace(at, tag.size(), value);
        }
      }
      return text;
    };
    const BoardFiles files =
        board({.callerLog = filled(c.callerLog), .bulletin = filled(c.bulletin)});
    const auto at = [&](const std::string& name) { return name[0] == '/' ? name : site / name; };
    const std::string configPath = filled(c.configPath);
    writeFile(at(configPath), configBytes(files.config));
    writeFile(at(files.config.callerLog), files.callerLog);
    writeFile(site / "count.dat", *files.countDat);
    writeFile(site / "MORVELT.TMP", *files.history);
    switch (c.extra) {
      case Extra::kNone:
      case Extra::kGroupPub: break;
      case Extra::kCountWritable: ASSERT_EQ(::chmod((site / "count.dat").c_str(), 0666), 0); break;
      case Extra::kForeignCapitals:
        // Planted beside the sysop's talvenor.cfg, which the run is given.
        ASSERT_EQ(::lchown((site / "TALVENOR.CFG").c_str(), 4321, 4321), 0);
        writeFile(site / "talvenor.cfg", configBytes(files.config));
        break;
      case Extra::kRootLink:
      case Extra::kForeignLink:
        ASSERT_EQ(::symlink(pub.c_str(), (site / "display").c_str()), 0);
        if (c.extra == Extra::kForeignLink) {
          ASSERT_EQ(::lchown((site / "display").c_str(), 4321, 4321), 0);
        }
        break;
    }
    ASSERT_EQ(::chown(pub.c_str(), c.pubOwner, c.extra == Extra::kGroupPub ? 4322 : 0), 0);
    ASSERT_EQ(::chmod(pub.c_str(), c.pubMode), 0);
    ASSERT_EQ(::chmod(site.path().c_str(), c.board), 0);
    const auto boardBefore = snapshot(site.path());
    const auto pubBefore = snapshot(pub);
    const std::string given = c.extra == Extra::kForeignCapitals ? "talvenor.cfg" : configPath;
    std::vector<std::string> args = {given};
    if (c.trustShare) args.insert(args.begin(), "--trust-share");
    const RunResult result = runBinaryWith(site.path(), args, {.killAfterSeconds = 60});
    ASSERT_EQ(::chmod(site.path().c_str(), 0700), 0);
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.err, c.err.empty() ? "" : "talvenor: " + filled(c.err) + "\n") << c.what;
    if (!c.err.empty()) {
      // The lock, taken before the shared files are looked at, holds no
      // board data.
      auto boardAfter = snapshot(site.path());
      boardAfter.erase("MORVELT.LCK");
      EXPECT_EQ(boardAfter, boardBefore) << c.what;
      EXPECT_EQ(snapshot(pub), pubBefore) << c.what;
    } else {
      EXPECT_NE(snapshot(site.path()).at("count.dat"), boardBefore.at("count.dat")) << c.what;
    }
  }
  std::filesystem::remove_all(pub);
#endif
}

#ifdef _WIN32
TEST_F(HostileDirectory, AReplacedBulletinKeepsItsOwnerGroupAndBitsOnlyWhenTheyAreTheSysops) {
  GTEST_SKIP() << "Windows keeps no owner or permission bits of a file's own; the kept "
                  "attributes are tested with the bulletin";
}
#else
// Why: a file another account planted first under a shared file's name
// would keep the history and the bulletin theirs to read; only the sysop's
// own files (of root or the run's account) keep their owner. A root run in
// the directory of the board's account runs as that account, and one in
// the directory of a number that names no account refuses.
TEST_F(HostileDirectory, AReplacedBulletinKeepsItsOwnerGroupAndBitsOnlyWhenTheyAreTheSysops) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another account";
  const passwd* account = ::getpwnam("daemon");
  if (account == nullptr) GTEST_SKIP() << "no account daemon to be the board's";
  const uid_t boardUid = account->pw_uid;
  const gid_t boardGid = account->pw_gid;
  const struct {
    uid_t directoryOwner;
    uid_t bulletinOwner;
    gid_t bulletinGroup;
    uid_t expectedOwner;
    gid_t expectedGroup;
    mode_t expectedBits;
    std::string err;
  } kCases[] = {
      {boardUid, boardUid, boardGid, boardUid, boardGid, 0640, ""},
      // Another account's file in the board account's directory is none of
      // the sysop's: the run as the board's account makes it afresh.
      {boardUid, 4321, 4322, boardUid, boardGid, 0644, ""},
      {0, 4321, 4322, 0, 0, 0644, ""},
      {0, 0, 0, 0, 0, 0640, ""},
      {4321, 4321, 4322, 4321, 4322, 0640,
       "talvenor: cannot run for the owner of {dir}: uid 4321 names no account here; run "
       "talvenor as the board's own account\n"},
  };
  for (const auto& c : kCases) {
    TempDir site;
    writeBoard(site.path(), board());
    const std::string bulletin = site / "LASTCALL.BBS";
    writeFile(bulletin, kOldBulletin);
    ASSERT_EQ(::chown(bulletin.c_str(), c.bulletinOwner, c.bulletinGroup), 0);
    ASSERT_EQ(::chmod(bulletin.c_str(), 0640), 0);
    ASSERT_EQ(::chown(site.path().c_str(), c.directoryOwner, 0), 0);
    const mode_t mask = ::umask(022);
    const RunResult result = runBinaryWith(site.path(), {"talvenor.cfg"}, {});
    ::umask(mask);
    const std::string what =
        std::to_string(c.directoryOwner) + " " + std::to_string(c.bulletinOwner);
    EXPECT_EQ(result.err, inDirectory(c.err, site)) << what;
    EXPECT_EQ(readFile(bulletin),
              c.err.empty() ? cleanRunOf(board()).at("LASTCALL.BBS") : kOldBulletin)
        << what;
    struct stat st {};
    ASSERT_EQ(::stat(bulletin.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.expectedOwner) << what;
    EXPECT_EQ(st.st_gid, c.expectedGroup) << what;
    EXPECT_EQ(st.st_mode & 07777, c.expectedBits) << what;
    if (c.err.empty()) {
      // Every file the run created is the run's account's.
      ASSERT_EQ(::stat((site / "MORVELT.LCK").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.directoryOwner) << what;
    }
  }
}
#endif

// Why: any account that could read MORVELT.LCK stopped every run with a
// read-only open and a lock. Runs as root and as the board's own account,
// each with a lock file of an earlier version (0644) that another account
// opened read-only and locked, all complete; the lock file is then the
// board account's, mode 0600.
TEST_F(HostileDirectory, ALockTakenThroughAnotherAccountsReadOnlyOpenStopsNoRun) {
#ifdef _WIN32
  GTEST_SKIP() << "another account's open is the directory's access list on Windows";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act as other accounts";
  const passwd* account = ::getpwnam("daemon");
  if (account == nullptr) GTEST_SKIP() << "no account daemon to be the board's";
  const unsigned kBoardAccount = account->pw_uid;
  constexpr unsigned kReader = 65534;  // may read the board, no account of it
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ASSERT_EQ(::chown(entry.path().c_str(), kBoardAccount, kBoardAccount), 0);
  }
  ASSERT_EQ(::chown(dir_.path().c_str(), kBoardAccount, kBoardAccount), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string lock = path("MORVELT.LCK");
  const std::string lockWarning =
      "talvenor: warning: MORVELT.LCK in {dir} could be read by other accounts (mode 0644); it "
      "is now mode 0600\n";
  const struct {
    unsigned account;
    std::string err;
  } kCases[] = {
      {kBoardAccount, lockWarning},
      // Root runs as the board directory's owner.
      {0, lockWarning},
  };
  // TALVENOR_RACE_RUNS runs per account, as the race tests take.
  const long kRuns = runsPerCase();
  for (const auto& c : kCases) {
    long stopped = 0;
    for (long i = 0; i < kRuns; ++i) {
      ::unlink(lock.c_str());
      writeFile(lock, "");
      ASSERT_EQ(::chown(lock.c_str(), kBoardAccount, kBoardAccount), 0);
      ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
      const OtherAccountLock other(lock, kReader, LockHold::kRecordReadLock);
      ASSERT_TRUE(other.held());
      const RunResult result = run({.account = c.account});
      if (result.err != inDirectory(c.err, dir_)) {
        if (++stopped <= 3) ADD_FAILURE() << "as uid " << c.account << ": " << result.err;
      }
      struct stat st {};
      ASSERT_EQ(::stat(lock.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_uid, kBoardAccount);
      // The run went through to its bulletin.
      EXPECT_NE(readFile(path("LASTCALL.BBS")), kOldBulletin);
      writeFile(path("LASTCALL.BBS"), kOldBulletin);
      ASSERT_EQ(::chown(path("LASTCALL.BBS").c_str(), kBoardAccount, kBoardAccount), 0);
    }
    std::cout << "[ lock     ] as uid " << c.account << ": " << kRuns << " runs, " << stopped
              << " stopped by another account's read-only lock\n";
    EXPECT_EQ(stopped, 0) << "as uid " << c.account;
  }
#endif
}

}  // namespace
}  // namespace talvenor::testing
