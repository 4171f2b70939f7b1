#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "fault_plan.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/replacement.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

void makeOld(const std::string& path, int secondsAgo) {
  std::error_code error;
  std::filesystem::last_write_time(
      platform::nativePath(path),
      std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo), error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

TEST(ReplacementFileTest, CommitReplacesTheTargetAndLeavesNothingBeside) {
  TempDir dir;
  writeFile(dir / "count.dat", "old");
  {
    platform::ReplacementFile replacement(dir / "count.dat");
    replacement.file().writeAll("new", 3);
    EXPECT_EQ(readFile(dir / "count.dat"), "old");
    replacement.commit();
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"count.dat", "new"}}));
}

// Why: a run killed between writing and renaming leaves its new file behind;
// later runs clear such leftovers once they are old, so they cannot pile up.
TEST(ReplacementFileTest, OldLeftoversOfKilledRunsAreSweptAndFreshOnesKept) {
  TempDir dir;
  writeFile(dir / "count.dat", "old");
  writeFile(dir / ".count.dat.talvenor-Ab12Cd", "left by a killed run");
  makeOld(dir / ".count.dat.talvenor-Ab12Cd", 3600);
  writeFile(dir / ".count.dat.talvenor-Zz99Yy", "another run right now");
  writeFile(dir / ".other.dat.talvenor-Ab12Cd", "another file's");
  makeOld(dir / ".other.dat.talvenor-Ab12Cd", 3600);
  // The sysop's own files that merely look alike stay, however old.
  for (const char* own :
       {".count.dat.backup", ".count.dat.orig01", ".count.dat.talvenor-toolong1"}) {
    writeFile(dir / own, "the sysop's");
    makeOld(dir / own, 3600);
  }

  {
    platform::ReplacementFile replacement(dir / "count.dat");
    replacement.file().writeAll("old", 3);
    replacement.commit();
  }

  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"count.dat", "old"},
                                      {".count.dat.talvenor-Zz99Yy", "another run right now"},
                                      {".other.dat.talvenor-Ab12Cd", "another file's"},
                                      {".count.dat.backup", "the sysop's"},
                                      {".count.dat.orig01", "the sysop's"},
                                      {".count.dat.talvenor-toolong1", "the sysop's"},
                                  }));
}

// Why: a run lists its board directory once for the sweeps of all its
// replacements there; each replacement must still clear its own target's
// old leftovers, and only those.
TEST(ReplacementFileTest, ARunSweepsTheLeftoversOfEachTargetItReplacesInOneDirectory) {
  TempDir dir;
  writeFile(dir / "count.dat", "old count");
  writeFile(dir / "MORVELT.TMP", "old history");
  for (const char* killed : {".count.dat.talvenor-Ab12Cd", ".MORVELT.TMP.talvenor-Qw34Er",
                             ".LASTCALL.BBS.talvenor-Ab12Cd"}) {
    writeFile(dir / killed, "left by a killed run");
    makeOld(dir / killed, 3600);
  }
  writeFile(dir / ".MORVELT.TMP.talvenor-Zz99Yy", "another run right now");
  {
    const platform::DirectoryFlushes run;
    for (const char* target : {"count.dat", "MORVELT.TMP"}) {
      platform::ReplacementFile replacement(dir / target);
      replacement.file().writeAll("new", 3);
      replacement.commit();
    }
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"count.dat", "new"},
                                      {"MORVELT.TMP", "new"},
                                      {".MORVELT.TMP.talvenor-Zz99Yy", "another run right now"},
                                      {".LASTCALL.BBS.talvenor-Ab12Cd", "left by a killed run"},
                                  }));
}

TEST(ReplacementFileTest, WithoutCommitTheOldFileStaysAndTheNewOneGoes) {
  TempDir dir;
  writeFile(dir / "MORVELT.TMP", "history");
  {
    platform::ReplacementFile replacement(dir / "MORVELT.TMP");
    replacement.file().writeAll("half", 4);
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"MORVELT.TMP", "history"}}));
}

#ifdef _WIN32
// Why: a device or a pipe was told by its name and then opened again; what
// is refused must be what the opening got, whatever the mode.
TEST(ReplacementFileTest, ADeviceOrAPipeOpenedForReadingIsRefusedOnWhatWasOpened) {
  using Mode = platform::File::Mode;
  const std::string pipeName =
      "\\\\.\\pipe\\talvenor-open-" + std::to_string(::GetCurrentProcessId());
  for (const Mode mode : {Mode::kRead, Mode::kReadInput, Mode::kReadWriteCreate}) {
    EXPECT_EQ(failureOf([mode] { platform::File::open("NUL", mode); }),
              "cannot open NUL: it is a character device, not a regular file");
    // One instance for each opening: a pipe's instance takes one client.
    const HANDLE server = ::CreateNamedPipeW(platform::nativePath(pipeName).c_str(),
                                             PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                             PIPE_UNLIMITED_INSTANCES, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(failureOf([&pipeName, mode] { platform::File::open(pipeName, mode); }),
              "cannot open " + pipeName + ": it is a pipe, not a regular file");
    ::CloseHandle(server);
  }
}
#endif

#ifndef _WIN32
// Why: on a network share a rename over a bulletin that a node has open for
// its caller is refused until the reader closes it. Such a refusal is tried
// again; any other stays the failure it was, at the first try.
TEST(ReplacementFileTest, ARenameRefusedWhileAReaderHasTheTargetOpenIsTriedAgain) {
  struct Case {
    const char* name;
    int error;
    bool targetThere;
    bool replaced;
    long renames;
  };
  const Case cases[] = {
      {"busy", EBUSY, true, true, 2},
      {"text file busy", ETXTBSY, true, true, 2},
      {"access denied by the server", EACCES, true, true, 2},
      {"exists, from a server that will not replace an open file", EEXIST, true, true, 2},
      {"exists, though the target is not there", EEXIST, false, false, 1},
      {"access denied, though the target is not there", EACCES, false, false, 1},
      {"another device", EXDEV, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir / "LASTCALL.BBS";
    if (c.targetThere) writeFile(target, "old bulletin");
    platform::setFaultPlan({platform::FileOperation::kRename, 1, c.error});
    std::string failure;
    {
      platform::ReplacementFile replacement(target);
      replacement.file().writeAll("new bulletin", 12);
      failure = failureOf([&replacement] { replacement.commit(); });
    }
    const long renames = platform::fileOperationCount(platform::FileOperation::kRename);
    platform::setFaultPlan({});
    EXPECT_EQ(renames, c.renames);
    std::map<std::string, std::string> expected;
    if (c.replaced) {
      EXPECT_EQ(failure, "(no failure)");
      expected["LASTCALL.BBS"] = "new bulletin";
    } else {
      EXPECT_EQ(failure, "cannot replace " + target + ": " + std::strerror(c.error));
      if (c.targetThere) expected["LASTCALL.BBS"] = "old bulletin";
    }
    EXPECT_EQ(snapshot(dir.path()), expected);
  }
}
#endif

}  // namespace
}  // namespace talvenor::testing
