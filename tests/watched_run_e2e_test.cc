// The real binary as the systemd units run it, whenever the caller log
// changes (--on-change): nothing while the log's last call is under way,
// the call once it is finished, and a stop line for what a sysop got wrong.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::crlf;
using testing::readFile;
using testing::RunResult;
using testing::TempDir;
using testing::visible;
using testing::writeFile;

const std::vector<std::string> kFirstCall = {
    "*************************************************", "  Caller Number 40",
    "12-22-26  09:30  (1) EARLY BIRD (2400) (X) PORT OFFICE, ME", "  Minutes on line:  12",
    "  Call ended Normally"};
const std::vector<std::string> kSecondCall = {
    "*************************************************", "  Caller Number 41",
    "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL", "  Minutes on line:  45",
    "  Call ended Abnormally"};

// The console's last line (the note after a run that changed nothing).
std::string lastLine(const std::string& out) {
  const std::string text = out.ends_with('\n') ? out.substr(0, out.size() - 1) : out;
  return text.substr(text.rfind('\n') + 1);
}

// A run on a change, looking at the log no longer after it.
RunResult runOnChange(const TempDir& board) {
  testing::ChildSetup setup;
  setup.environment = {{"TALVENOR_TEST_WATCH_QUIET", "0"}};
  setup.killAfterSeconds = 60;
  return testing::runBinaryWith(board.path(), {"--on-change", "talvenor.cfg"}, setup);
}

void startBoard(const TempDir& board) {
  testing::writeBoard(board.path(),
                      {.callerLog = crlf(kFirstCall), .countDat = "12-22-2026\r\n 7 \r\n"});
  ASSERT_EQ(testing::runBinary(board.path(), {"talvenor.cfg"}).err, "");
}

// Why: a board that writes its log line by line changes it many times
// during a call; a run on each change once recorded the call before its
// minutes and status were written.
TEST(RunOnChange, ACallUnderWayChangesNothingUntilItIsFinished) {
  TempDir board;
  startBoard(board);
  std::string log = crlf(kFirstCall);
  for (std::size_t lines = 1; lines < kSecondCall.size(); ++lines) {
    log += crlf({kSecondCall[lines - 1]});
    writeFile(board / "CALLERS.LOG", log);
    const auto before = testing::snapshot(board.path());
    const RunResult run = runOnChange(board);
    EXPECT_EQ(run.exitStatus, 0) << lines;
    EXPECT_EQ(run.err, "") << lines;
    EXPECT_EQ(lastLine(run.out),
              "talvenor: the last call of CALLERS.LOG is not finished; nothing was changed")
        << lines;
    EXPECT_EQ(testing::snapshot(board.path()), before) << lines;
  }
  // The status line finishes it: the same files as a run after the call.
  TempDir afterCall;
  startBoard(afterCall);
  log += crlf({kSecondCall.back()});
  writeFile(board / "CALLERS.LOG", log);
  writeFile(afterCall / "CALLERS.LOG", log);
  const RunResult run = runOnChange(board);
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(testing::runBinary(afterCall.path(), {"talvenor.cfg"}).err, "");
  EXPECT_EQ(testing::snapshot(board.path()), testing::snapshot(afterCall.path()));
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 9 \r\n");

  // A touch, or an empty append, after it counts nothing.
  const auto before = testing::snapshot(board.path());
  writeFile(board / "CALLERS.LOG", log + "\r\n");
  const RunResult again = runOnChange(board);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(lastLine(again.out), "talvenor: no call since the last run; nothing was changed");
  auto expected = before;
  expected["CALLERS.LOG"] = log + "\r\n";
  EXPECT_EQ(testing::snapshot(board.path()), expected);
}

// What a sysop may get wrong reaches the journal as the run's one stop line,
// at once: a FIFO for the log never holds the run.
TEST(RunOnChange, WhatStopsARunIsOneLineAndTheBoardUntouched) {
  const struct {
    const char* what;
    std::string stop;
  } cases[] = {
      {"count.dat missing",
       "talvenor: cannot open count.dat in {dir}: No such file or directory (on a new board, "
       "create it with: printf '0\\r\\n0\\r\\n' > count.dat; on a share, check first that "
       "it is mounted)"},
#ifndef _WIN32
      {"a FIFO for the log", "talvenor: cannot open CALLERS.LOG: it is a FIFO, not a regular file"},
#endif
  };
  for (const auto& c : cases) {
    TempDir board;
    startBoard(board);
    const std::string what = c.what;
    if (what == "count.dat missing") {
      writeFile(board / "CALLERS.LOG", crlf(kFirstCall) + crlf(kSecondCall));
      std::filesystem::remove(board / "count.dat");
    } else {
#ifndef _WIN32
      std::filesystem::remove(board / "CALLERS.LOG");
      ASSERT_EQ(::mkfifo((board / "CALLERS.LOG").c_str(), 0644), 0);
#endif
    }
    const auto before = testing::snapshot(board.path());
    const RunResult run = runOnChange(board);
    EXPECT_EQ(run.exitStatus, 0) << what;
    EXPECT_EQ(run.err, testing::inDirectory(c.stop, board) + "\n") << what;
    EXPECT_EQ(testing::snapshot(board.path()), before) << what;
  }
}

// The log a configuration names, for the units: the path as line 2 gives
// it (quoted, with spaces, relative or not), or the stop line of a run.
TEST(CallerLogOfAConfiguration, IsLineTwoAsARunReadsIt) {
  const struct {
    std::string config;
    std::string out;
    std::string err;
  } cases[] = {
      {"1\r\nCALLERS.LOG\r\nLASTCALL.BBS\r\n10\r\n", "CALLERS.LOG\n", ""},
      {"1\n\"logs/MY LOG.TXT\"\nLASTCALL.BBS\n10\n", "logs/MY LOG.TXT\n", ""},
      {"1\r\n  /srv/bbs/CALLERS.LOG, 2\r\nLASTCALL.BBS\r\n10\r\n", "/srv/bbs/CALLERS.LOG\n", ""},
      {"", "", "talvenor: cannot open talvenor.cfg in {dir}: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    TempDir board;
    if (!c.config.empty()) writeFile(board / "talvenor.cfg", c.config);
    const auto before = testing::snapshot(board.path());
    const RunResult run = testing::runBinary(board.path(), {"--caller-log", "talvenor.cfg"});
    EXPECT_EQ(run.exitStatus, 0) << c.config;
    EXPECT_EQ(run.out, c.out) << c.config;
    EXPECT_EQ(run.err, testing::inDirectory(c.err, board)) << c.config;
    EXPECT_EQ(testing::snapshot(board.path()), before) << c.config;
  }
}

#ifndef _WIN32
// Why: the watcher once watched CALLERS.LOG in the board's directory
// whatever the configuration named, so a board whose log is elsewhere had
// its log named in two places, and the watcher missed every call when the
// two differed.
TEST(UnitGenerator, WatchesTheLogTheConfigurationNames) {
  if (std::system("command -v systemd-escape >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no systemd-escape on this machine (apt-get install systemd)";
  }
  TempDir home;
  const std::string board = home / "my board";
  const std::string units = home / "systemd/user";
  const std::string out = home / "generated";
  std::filesystem::create_directories(board);
  std::filesystem::create_directories(units + "/paths.target.wants");
  std::filesystem::create_directories(out);
  writeFile(board + "/node1.cfg", "1\r\nlogs/CALLERS 100%.LOG\r\nLASTCALL.BBS\r\n10\r\n");
  writeFile(board + "/talvenor.cfg", "1\r\n/elsewhere/CALLERS.LOG\r\nLASTCALL.BBS\r\n10\r\n");
  const std::string escape = "systemd-escape --path '" + board + "' >'" + home / "instance" + "'";
  ASSERT_EQ(std::system(escape.c_str()), 0);
  std::string instance = readFile(home / "instance");
  instance.pop_back();
  const std::string unit = "talvenor@" + instance + ".path";
  std::filesystem::create_symlink("/dev/null", units + "/paths.target.wants/" + unit);
  const auto generate = [&] {
    const std::string command = "env -i PATH='" + std::string(TALVENOR_BINARY_DIR) +
                                ":/usr/bin:/bin' SYSTEMD_SCOPE=user XDG_CONFIG_HOME='" +
                                home.path() + "' sh '" + TALVENOR_SOURCE_DIR +
                                "/contrib/systemd/talvenor-generator' '" + out + "' '" + out +
                                "' '" + out + "' 2>'" + home / "err" + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFile(out + "/" + unit + ".d/caller-log.conf");
  };
  EXPECT_EQ(generate(), "[Path]\nPathChanged=\nPathChanged=/elsewhere/CALLERS.LOG\n");
  // Another configuration, given to the service with systemctl edit, and
  // the option of a board on a share, which talvenor takes there too.
  std::filesystem::create_directories(units + "/talvenor@" + instance + ".service.d");
  writeFile(units + "/talvenor@" + instance + ".service.d/override.conf",
            "[Service]\nUser=bbs\nEnvironment=TALVENOR_CONFIG=node1.cfg\n"
            "Environment=TALVENOR_OPTIONS=--trust-share\n");
  EXPECT_EQ(generate(), "[Path]\nPathChanged=\nPathChanged=" + board + "/logs/CALLERS 100%%.LOG\n");
  EXPECT_EQ(readFile(home / "err"), "");
  // A configuration that cannot be read leaves the default and says why.
  std::filesystem::remove(board + "/node1.cfg");
  std::filesystem::remove(out + "/" + unit + ".d/caller-log.conf");
  const std::string command = "env -i PATH='" + std::string(TALVENOR_BINARY_DIR) +
                              ":/usr/bin:/bin' SYSTEMD_SCOPE=user XDG_CONFIG_HOME='" + home.path() +
                              "' sh '" + TALVENOR_SOURCE_DIR +
                              "/contrib/systemd/talvenor-generator' '" + out + "' 2>'" +
                              home / "err" + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(out + "/" + unit + ".d/caller-log.conf"));
  EXPECT_EQ(readFile(home / "err"), "talvenor-generator: " + unit + " watches " + board +
                                        "/CALLERS.LOG: cannot open node1.cfg in \"" + board +
                                        "\": No such file or directory\n");
}
#endif

}  // namespace
}  // namespace talvenor
