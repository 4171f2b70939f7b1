// Runs in a directory that another account can write: planted links and
// leftovers under the work files' names, a caller log that is no regular
// file, a bulletin path that names a device, a file-size limit.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "race_support.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

const std::string kJaneLine = "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL";
const std::string kOldBulletin = "yesterday's bulletin\r\n";

BoardFiles board(const ConfigLines& config = {}) {
  return {.config = config,
          .callerLog = crlf({kJaneLine, "  Minutes on line:  12", "  Call ended Normally"}),
          .countDat = crlf({"12-22-2026", " 4 "}),
          .history = crlf({recordLine({.name = "AL BRANDT", .node = " 2"})})};
}

// Names that only a replacement in progress has.
std::vector<std::string> replacementLeftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& name : namesIn(dir)) {
    if (name.find(".talvenor-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// What a run of `files` leaves in a clean directory: the files to expect
// wherever a hostile directory leaves the run unharmed.
std::map<std::string, std::string> cleanRunOf(const BoardFiles& files) {
  TempDir clean;
  writeBoard(clean.path(), files);
  writeFile(clean / "LASTCALL.BBS", kOldBulletin);
  const RunResult run = runBinary(clean.path(), {"talvenor.cfg"});
  EXPECT_EQ(run.err, "");
  return snapshot(clean.path());
}

class HostileDirectory : public ::testing::Test {
 protected:
  HostileDirectory() {
    writeBoard(dir_.path(), board());
    writeFile(dir_ / "LASTCALL.BBS", kOldBulletin);
  }
  RunResult run(ChildSetup setup = {}) {
    setup.killAfterSeconds = 60;
    return runBinaryWith(dir_.path(), {"talvenor.cfg"}, setup);
  }
  std::string path(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
  TempDir elsewhere_;  // outside the board: where planted links point
};

// Why: a link named like a work file once made a run as root overwrite
// whatever it pointed at; a work file is created new, never opened through
// a link, and a leftover of another account is removed, not written.
TEST_F(HostileDirectory, PlantedLinksAndLeftoversUnderWorkFileNamesAreNeverWritten) {
  const std::map<std::string, std::string> expected = cleanRunOf(board());
  const std::string victimBytes = "the sysop's own file\r\n";
  enum class Plant { kLinkToFile, kDanglingLink, kForeignReadOnlyFile };
#ifdef _WIN32
  // A symbolic link takes an administrator's right on Windows; a read-only
  // leftover is what a board there meets.
  const std::vector<Plant> plants = {Plant::kForeignReadOnlyFile};
#else
  const std::vector<Plant> plants = {Plant::kLinkToFile, Plant::kDanglingLink,
                                     Plant::kForeignReadOnlyFile};
#endif
  for (const std::string& name : workFileNames("1")) {
    for (const Plant plant : plants) {
      TempDir site;
      writeBoard(site.path(), board());
      writeFile(site / "LASTCALL.BBS", kOldBulletin);
      const std::string victim = elsewhere_ / ("victim-of-" + name);
      std::filesystem::remove(victim);
      switch (plant) {
#ifdef _WIN32
        case Plant::kLinkToFile:
        case Plant::kDanglingLink: break;
        case Plant::kForeignReadOnlyFile:
          writeFile(site / name, victimBytes);
          std::filesystem::permissions(site / name, std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
          break;
#else
        case Plant::kLinkToFile:
          writeFile(victim, victimBytes);
          ASSERT_EQ(::symlink(victim.c_str(), (site / name).c_str()), 0);
          break;
        case Plant::kDanglingLink:
          ASSERT_EQ(::symlink(victim.c_str(), (site / name).c_str()), 0);
          break;
        case Plant::kForeignReadOnlyFile:
          writeFile(site / name, victimBytes);
          ASSERT_EQ(::chmod((site / name).c_str(), 0444), 0);
          if (::geteuid() == 0) {
            ASSERT_EQ(::chown((site / name).c_str(), 4321, 4321), 0);
          }
          break;
#endif
      }
      const std::string what = name + " plant " + std::to_string(static_cast<int>(plant));
      const RunResult result = runBinaryWith(site.path(), {"talvenor.cfg"}, {});
      EXPECT_EQ(result.err, "") << what;
      EXPECT_EQ(snapshot(site.path()), expected) << what;
      EXPECT_EQ(workFilesIn(site.path(), "1"), std::vector<std::string>{}) << what;
      EXPECT_FALSE(std::filesystem::is_symlink(site / name)) << what;
      if (plant == Plant::kLinkToFile) {
        EXPECT_EQ(readFile(victim), victimBytes) << what;
      } else if (plant == Plant::kDanglingLink) {
        EXPECT_FALSE(exists(victim)) << what;
      }
    }
  }
}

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

TEST_F(HostileDirectory, ADirectoryUnderAWorkFileNameStopsTheRunBeforeTheBulletin) {
  std::filesystem::create_directory(path("bu1.tmp"));
  const RunResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "talvenor: cannot open bu1.tmp: Is a directory\n");
  EXPECT_EQ(readFile(path("LASTCALL.BBS")), kOldBulletin);
  EXPECT_TRUE(std::filesystem::is_directory(path("bu1.tmp")));
}

// Why: a caller log that is a FIFO with no writer, or a device that never
// ends, once held the run for ever.
TEST_F(HostileDirectory, ACallerLogThatIsNoRegularFileIsAStopNotAHang) {
  const struct {
    std::string callerLog;
    std::string stop;
  } cases[] = {
#ifdef _WIN32
      {"NUL", "talvenor: cannot open NUL: it is a character device, not a regular file\n"},
  };
#else

      {"PIPE.LOG", "talvenor: cannot open PIPE.LOG: it is a FIFO, not a regular file\n"},
      {"/dev/zero",
       "talvenor: cannot open /dev/zero: it is a character device, not a regular file\n"},
      {"ZERO.LOG",
       "talvenor: cannot open ZERO.LOG: it is a character device, not a regular file\n"},
  };
  ASSERT_EQ(::mkfifo(path("PIPE.LOG").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("ZERO.LOG").c_str()), 0);
#endif
  for (const auto& c : cases) {
    ConfigLines config;
    config.callerLog = c.callerLog;
    writeFile(path("talvenor.cfg"), configBytes(config));
    const std::vector<std::string> before = namesIn(dir_.path());
    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << c.callerLog;
    EXPECT_EQ(result.err, c.stop) << c.callerLog;
    EXPECT_EQ(result.out, "") << c.callerLog;
    EXPECT_EQ(namesIn(dir_.path()), before) << c.callerLog;
    EXPECT_EQ(readFile(path("count.dat")), *board().countDat) << c.callerLog;
  }
}

// Why: a FIFO another account made at count.dat or MORVELT.TMP once held
// the run for ever, with the run lock held, so that every other node's run
// stopped after 30 seconds.
TEST_F(HostileDirectory, AFifoAtASharedFileIsAStopNotAHang) {
#ifdef _WIN32
  GTEST_SKIP() << "no FIFO stands in a Windows directory";
#else
  static const struct {
    const char* name;
    const char* stop;
  } kCases[] = {
      {"count.dat", "talvenor: cannot open count.dat: it is a FIFO, not a regular file\n"},
      {"MORVELT.TMP", "talvenor: cannot open MORVELT.TMP: it is a FIFO, not a regular file\n"},
      {"MORVELT.LCK", "talvenor: cannot open MORVELT.LCK: it is a FIFO, not a regular file\n"},
      {"talvenor.cfg", "talvenor: cannot open talvenor.cfg: it is a FIFO, not a regular file\n"},
  };
  for (const auto& c : kCases) {
    TempDir site;
    writeBoard(site.path(), board());
    writeFile(site / "LASTCALL.BBS", kOldBulletin);
    std::filesystem::remove(site / c.name);
    ASSERT_EQ(::mkfifo((site / c.name).c_str(), 0666), 0);
    const RunResult result = runBinaryWith(site.path(), {"talvenor.cfg"}, {.killAfterSeconds = 60});
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_EQ(result.err, c.stop) << c.name;
    // The FIFO left where it is, the bulletin not published.
    EXPECT_EQ(std::filesystem::symlink_status(site / c.name).type(),
              std::filesystem::file_type::fifo)
        << c.name;
    EXPECT_EQ(readFile(site / "LASTCALL.BBS"), kOldBulletin) << c.name;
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
// Why: a move over a device name would put a plain file where the system
// has none.
TEST_F(HostileDirectory, ABulletinPathThatNamesADeviceOrAFifoIsLeftAlone) {
  for (const std::string bulletin : {"NUL", "COM1"}) {
    writeFile(path("talvenor.cfg"), configBytes({.bulletin = bulletin}));
    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << bulletin;
    if (bulletin == "NUL") {
      EXPECT_EQ(result.err,
                "talvenor: warning: the bulletin was not published: cannot replace NUL: it is a "
                "character device, not a regular file\n");
    }
    EXPECT_EQ(result.err.rfind("talvenor: warning: the bulletin was not published: ", 0), 0u)
        << result.err;
    EXPECT_EQ(workFilesIn(dir_.path(), "1"), std::vector<std::string>{}) << bulletin;
    EXPECT_EQ(replacementLeftovers(dir_.path()), std::vector<std::string>{}) << bulletin;
  }
}

TEST_F(HostileDirectory, AReplacedBulletinKeepsItsOwnerGroupAndBitsOnlyWhenTheyAreTheSysops) {
  GTEST_SKIP() << "Windows keeps no owner or permission bits of a file's own; the kept "
                  "attributes are tested with the bulletin";
}
#else
// Why: a rename over /dev/null once put a plain file in its place.
TEST_F(HostileDirectory, ABulletinPathThatNamesADeviceOrAFifoIsLeftAlone) {
  ASSERT_EQ(::mkfifo(path("PIPE.BBS").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("PIPE.BBS", path("LINKED.BBS").c_str()), 0);
  struct stat devNull {};
  ASSERT_EQ(::stat("/dev/null", &devNull), 0);
  const struct {
    std::string bulletin;
    std::string warning;
  } cases[] = {
      {"/dev/null",
       "talvenor: warning: the bulletin was not published: cannot replace /dev/null: it is a "
       "character device, not a regular file\n"},
      {"PIPE.BBS",
       "talvenor: warning: the bulletin was not published: cannot replace PIPE.BBS: it is a FIFO, "
       "not a regular file\n"},
      {"LINKED.BBS",
       "talvenor: warning: the bulletin was not published: cannot replace ./PIPE.BBS: it is a "
       "FIFO, not a regular file\n"},
  };
  for (const auto& c : cases) {
    ConfigLines config;
    config.bulletin = c.bulletin;
    writeFile(path("talvenor.cfg"), configBytes(config));
    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << c.bulletin;
    EXPECT_EQ(result.err, c.warning) << c.bulletin;
    EXPECT_EQ(workFilesIn(dir_.path(), "1"), std::vector<std::string>{}) << c.bulletin;
    EXPECT_EQ(replacementLeftovers(dir_.path()), std::vector<std::string>{}) << c.bulletin;
  }
  struct stat after {};
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, devNull.st_rdev);
  EXPECT_EQ(replacementLeftovers("/dev"), std::vector<std::string>{});
  EXPECT_EQ(std::filesystem::symlink_status(path("PIPE.BBS")).type(),
            std::filesystem::file_type::fifo);
  EXPECT_TRUE(std::filesystem::is_symlink(path("LINKED.BBS")));
}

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

TEST_F(HostileDirectory, ABulletinWhoseOwnerOrBitsCannotBeKeptIsNotPublished) {
  // The fourth replacement of a run is the bulletin's (after the history,
  // the place of its newest call and count.dat).
  const RunResult result = run({.binary = TALVENOR_FAULTY_BINARY,
                                .environment = {{"TALVENOR_TEST_FAULT", "attributes 4 EIO"}}});
#ifdef _WIN32
  const std::string kept = "attributes";
#else
  const std::string kept = "owner and permissions";
#endif
  EXPECT_EQ(result.err,
            "talvenor: warning: the bulletin was not published: cannot give the new LASTCALL.BBS "
            "the old one's " +
                kept + ": " + std::strerror(EIO) + "\n");
  EXPECT_EQ(readFile(path("LASTCALL.BBS")), kOldBulletin);
  EXPECT_EQ(replacementLeftovers(dir_.path()), std::vector<std::string>{});
}

// Why: past a file-size limit the run once died by SIGXFSZ, saying nothing
// and leaving a half-written file behind.
TEST_F(HostileDirectory, AFileSizeLimitIsAStopLine) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on a process's file size";
#endif
  // Lines so long that even the trimmed history passes the limit.
  std::string longHistory;
  for (int i = 0; i < 40; ++i) {
    longHistory +=
        recordLine({.name = "CALLER " + std::to_string(i), .city = std::string(250, 'C')}) + "\r\n";
  }
  const std::string updatedHistory = cleanRunOf(board()).at("MORVELT.TMP");
  const struct {
    std::string history;
    long limit;
    std::string stop;
    std::string historyAfter;
  } cases[] = {
      // The bulletin, with its colour codes, is the largest file a short
      // history gives: the run stops after the history update.
      {*board().history, 512, "talvenor: cannot write bu1.tmp: File too large\n", updatedHistory},
      // The history changes only when the trimmed one replaces it, so it
      // stays as it was.
      {longHistory, 2048, "talvenor: cannot write lc1.wrk: File too large\n", longHistory},
  };
  for (const auto& c : cases) {
    writeFile(path("MORVELT.TMP"), c.history);
    writeFile(path("count.dat"), *board().countDat);
    writeFile(path("LASTCALL.BBS"), kOldBulletin);
    const RunResult result = run({.fileSizeLimit = c.limit});
    EXPECT_EQ(result.exitStatus, 0) << c.stop;
    EXPECT_EQ(result.err, c.stop);
    EXPECT_EQ(readFile(path("LASTCALL.BBS")), kOldBulletin) << c.stop;
    EXPECT_EQ(readFile(path("MORVELT.TMP")), c.historyAfter) << c.stop;
    EXPECT_EQ(replacementLeftovers(dir_.path()), std::vector<std::string>{}) << c.stop;
    // Without the limit the next run completes.
    EXPECT_EQ(run().err, "") << c.stop;
  }
}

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
