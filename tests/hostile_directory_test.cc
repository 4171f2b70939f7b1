// Runs in a directory that another account can write: planted links and
// leftovers under the work files' names, a caller log or a shared file that
// is no regular file, a bulletin path that names a device, a file-size
// limit. What another account's ownership does is in
// other_accounts_test.cc.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostile_board.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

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

}  // namespace
}  // namespace talvenor::testing
