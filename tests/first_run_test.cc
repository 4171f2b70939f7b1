// What a new sysop meets first, run end to end: --help and --version, a
// configuration and count.dat written with a Unix editor, and the lines
// that say what to do when a run stops or finds no call.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: talvenor [--trust-share] [--fill | --new-calls-only | --on-change] CONFIG\n"
    "       talvenor [--trust-share] --check CONFIG\n"
    "\n"
    "Run once after every call, in the board's directory: reads the caller log\n"
    "named in the configuration file CONFIG, counts the call in count.dat, keeps\n"
    "the recent callers in MORVELT.TMP (both in the current directory) and\n"
    "publishes the last-callers bulletin named in CONFIG.\n"
    "\n"
    "The whole command line is the one configuration path. A run's exit status\n"
    "is always 0; a stop or a warning is one line on standard error.\n"
    "\n"
    "A call that no earlier run recorded (a run stopped, or one run for two\n"
    "calls) is recorded before the last call of the log, with a warning.\n"
    "\n"
    "  --fill CONFIG            on a first install, fill the empty history with\n"
    "                           the newest calls of the log and publish the\n"
    "                           bulletin; counts no call\n"
    "  --new-calls-only CONFIG  change nothing when the log holds no call since\n"
    "                           the last run (for runs on events, not calls)\n"
    "  --on-change CONFIG       for runs whenever the caller log changes: as\n"
    "                           --new-calls-only, nothing either until the log's\n"
    "                           last call is finished; runs again while the log\n"
    "                           changes (up to 10 runs)\n"
    "  --trust-share CONFIG     the board is on a share (FUSE, SMB) that shows\n"
    "                           modes not the server's: check owners, not modes\n"
    "  --check CONFIG           check the board's setup without a run: one line\n"
    "                           per problem; changes nothing; exit status 1 when\n"
    "                           it found one, 0 when the board is ready\n"
#ifdef _WIN32
    "  talvenor --help, -h, /?  show this text\n"
#else
    "  talvenor --help, -h      show this text\n"
#endif
    "  talvenor --version, -V   show the version\n"
    "  talvenor --caller-log CONFIG\n"
    "                           show the path of the caller log CONFIG names\n"
    "  talvenor --lock-test[=SECONDS] CONFIG\n"
    "                           hold the run lock for SECONDS (20); run meanwhile\n"
    "                           on another machine, say whether it kept that out\n"
    "\n"
#ifdef _WIN32
    "See README.TXT.\n";
#else
    "See talvenor(1).\n";
#endif

// Drops every CR, not just those before an LF; for the CR LF files used here this gives what a
// Unix editor would save. The parameter is a copy, so the caller's bytes stay as they were.
std::string withoutCr(std::string bytes) {
  std::erase(bytes, '\r');
  return bytes;
}

// Each case starts from a fresh copy of the example board and compares snapshots from before and
// after, so a file created, altered or removed by an option that should only print fails the case.
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndTouchNoFile) {
  // Built at run time from the build's version macro, so the two version cases follow the project
  // version.
  const std::string version = std::string("talvenor ") + TALVENOR_PROJECT_VERSION + "\n";
  static const struct {
    std::vector<std::string> args;
    std::string out;
  } kCases[] = {
      {{"--help"}, kUsage},
      {{"-h"}, kUsage},
      {{"--version"}, version},
      {{"-V"}, version},
#ifdef _WIN32
      // The Windows way to ask; elsewhere "/?" is a path.
      {{"/?"}, kUsage},
#endif
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    const auto before = snapshot(board.path());
    const RunResult run = runBinary(board.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.args[0];
    EXPECT_EQ(run.out, c.out) << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
    EXPECT_EQ(snapshot(board.path()), before) << c.args[0];
  }
  // Pins the macro itself to a literal; a new project version has to be entered here as well.
  EXPECT_EQ(version, "talvenor 1.1.0\n");
}

// Why: the whole command line is the one configuration path; an option word
// answers only when it is all there is and no configuration goes by that
// name, found the way any configuration is found.
TEST(CommandLine, AnythingElseIsTheConfigurationPath) {
  static const struct {
    const char* what;
    std::vector<std::string> args;
    const char* configName;  // written when not empty
    std::string err;
  } kCases[] = {
      {"a configuration named like the option in capitals", {"--help"}, "--HELP", ""},
      {"a configuration named like the option in other letter case", {"-V"}, "-v", ""},
      {"a second word",
       {"--help", "me"},
       "",
       "talvenor: cannot open \"--help me\" in {dir}: No such file or directory\n"},
      {"a space first",
       {" --version"},
       "",
       "talvenor: cannot open --version in {dir}: No such file or directory\n"},
      {"a configuration named like an unknown option", {"--verbose"}, "--verbose", ""},
      {"a word of one dash",
       {"-x"},
       "",
       "talvenor: cannot open -x in {dir}: No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    if (*c.configName != '\0') fs::rename(board / "talvenor.cfg", board / c.configName);
    const RunResult run = runBinary(board.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(visible(run.err), visible(inDirectory(c.err, board))) << c.what;
    if (c.err.empty()) {
      EXPECT_EQ(run.out.substr(0, 16), "READING.........") << c.what;
      EXPECT_TRUE(exists(board / "LASTCALL.BBS")) << c.what;
    } else {
      EXPECT_EQ(run.out, "") << c.what;
    }
  }
}

// Why: "cannot open --bogus" told a sysop who mistyped an option, or gave
// two that cannot go together, only that no such file exists. A word of two
// dashes that is no option, or two options, where no configuration goes by
// that name, is refused by name, and nothing runs.
TEST(CommandLine, UnknownOptionsAndOptionsThatCannotGoTogetherAreRefusedByName) {
  static const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {"an unknown option",
       {"--bogus"},
       "talvenor: unknown option --bogus; try 'talvenor --help'\n"},
      {"an unknown option before the configuration",
       {"--verbose", "talvenor.cfg"},
       "talvenor: unknown option --verbose; try 'talvenor --help'\n"},
      {"an unknown option after a run mode",
       {"--fill", "--bogus", "talvenor.cfg"},
       "talvenor: unknown option --bogus; try 'talvenor --help'\n"},
      {"an option with a value it does not take",
       {"--fill=3", "talvenor.cfg"},
       "talvenor: unknown option --fill=3; try 'talvenor --help'\n"},
      {"two run modes",
       {"--fill", "--new-calls-only", "talvenor.cfg"},
       "talvenor: --fill and --new-calls-only cannot go together\n"},
      {"a run mode twice",
       {"--new-calls-only", "--new-calls-only", "talvenor.cfg"},
       "talvenor: --new-calls-only is given twice\n"},
      {"two modes of running",
       {"--on-change", "--fill", "talvenor.cfg"},
       "talvenor: --on-change and --fill cannot go together\n"},
      {"a run mode and the lock test",
       {"--new-calls-only", "--lock-test=5", "talvenor.cfg"},
       "talvenor: --new-calls-only and --lock-test cannot go together\n"},
      {"help and version", {"--help", "-V"}, "talvenor: --help and -V cannot go together\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    const auto before = snapshot(board.path());
    const RunResult run = runBinary(board.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(visible(run.err), visible(c.err)) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(snapshot(board.path()), before) << c.what;
  }
}

// Why: a configuration whose name looks like an option, or like two, is
// still the board's: the run takes it, as it takes "--help" so named.
TEST(CommandLine, AConfigurationNamedLikeAMistakeStillRuns) {
  static const struct {
    const char* what;
    std::vector<std::string> args;
    const char* configName;
  } kCases[] = {
      {"an unknown option", {"--bogus"}, "--bogus"},
      {"after a run mode", {"--fill", "--bogus"}, "--bogus"},
      {"a run mode and an option", {"--fill", "--new-calls-only"}, "--fill --new-calls-only"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    fs::rename(board / "talvenor.cfg", board / c.configName);
    const RunResult run = runBinary(board.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.out.substr(0, 16), "READING.........") << c.what;
    EXPECT_TRUE(exists(board / "LASTCALL.BBS")) << c.what;
  }
}

// Why: the lock check is asked for by its own words and changes no file of
// the board; it names the lock file as a run names its files.
TEST(CommandLine, TheLockTestHoldsTheLockAndChangesNoFileOfTheBoard) {
  // A row with output is one where the lock was held; the rest are refused with a message alone.
  // The times tried lie at the edges of the accepted range: 1 is the lowest, 3601 is one past the
  // highest, and an empty value is no number. Holding for 1 second also keeps the test short.
  static const struct {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } kCases[] = {
      {"held for a second",
       {"--lock-test=1", "talvenor.cfg"},
       "talvenor: holding the run lock on MORVELT.LCK in {dir} ({type}) for 1 second: run "
       "talvenor --lock-test in this directory on another machine now\n"
       "talvenor: released the run lock on MORVELT.LCK in {dir}\n",
       ""},
      {"no time",
       {"--lock-test=", "talvenor.cfg"},
       "",
       "talvenor: --lock-test=SECONDS takes a whole number of seconds from 1 to 3600\n"},
      {"a time past an hour",
       {"--lock-test=3601", "talvenor.cfg"},
       "",
       "talvenor: --lock-test=SECONDS takes a whole number of seconds from 1 to 3600\n"},
      {"no configuration",
       {"--lock-test"},
       "",
       "talvenor: no configuration file given (usage: talvenor CONFIG)\n"},
      {"a missing configuration",
       {"--lock-test", "none.cfg"},
       "",
       "talvenor: cannot open none.cfg in {dir}: No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    // Not const, because a case that holds the lock adds the lock file to it below.
    auto expected = snapshot(board.path());
    const RunResult run = runBinary(board.path(), c.args);
    std::string out = inDirectory(c.out, board);
    // The file system type depends on the machine that runs the tests, so it is asked for here and
    // not written in the table. The 6 is the length of "{type}"; rows without the placeholder skip
    // this.
    if (const auto at = out.find("{type}"); at != std::string::npos) {
      out.replace(at, 6, platform::fileSystemType(board.path()));
    }
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(visible(run.out), visible(out)) << c.what;
    EXPECT_EQ(visible(run.err), visible(inDirectory(c.err, board))) << c.what;
    // Holding the lock leaves an empty MORVELT.LCK behind, the one permitted change to the
    // directory. A refused command must not create even that.
    if (!c.out.empty()) expected["MORVELT.LCK"] = "";
    EXPECT_EQ(snapshot(board.path()), expected) << c.what;
  }
}

// Why: the manual's setup steps must give a board that neither stops nor
// warns, whether talvenor runs as root in a board of root's or as root in
// the board account's directory (which runs as that account): a check of
// the directories on the way that the steps do not satisfy would stop every
// run of a new board.
TEST(HandWrittenBoard, TheManualsStepsGiveABoardThatStopsAndWarnsOfNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows access lists are the sysop's to set; no bits are read there";
#else
  const passwd* account = ::getpwnam("daemon");
  for (const bool boardAccount : {false, true}) {
    if (boardAccount && (::geteuid() != 0 || account == nullptr)) continue;
    TempDir top;
    const mode_t mask = ::umask(022);
    // The temporary directory stands for /: every account may pass it.
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string bbs = top / "bbs";
    for (const std::string& dir : {bbs, bbs + "/lastcall", bbs + "/display", bbs + "/logs"}) {
      ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    }
    writeFile(bbs + "/logs/CALLERS.LOG", exampleFile("CALLERS.LOG"));
    writeFile(bbs + "/lastcall/count.dat", "0\r\n0\r\n");
    writeFile(bbs + "/lastcall/node1.cfg",
              configBytes({.callerLog = bbs + "/logs/CALLERS.LOG",
                           .bulletin = bbs + "/display/LASTCALL.BBS"}));
    if (boardAccount) {
      // sudo chown -R bbs /bbs
      for (const auto& entry : std::filesystem::recursive_directory_iterator(bbs)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), account->pw_uid, account->pw_gid), 0);
      }
      ASSERT_EQ(::lchown(bbs.c_str(), account->pw_uid, account->pw_gid), 0);
    }
    ::umask(mask);
    const RunResult fill = runBinary(bbs + "/lastcall", {"--fill", "node1.cfg"});
    EXPECT_EQ(fill.err, "") << boardAccount;
    const RunResult run = runBinary(bbs + "/lastcall", {"node1.cfg"});
    EXPECT_EQ(run.err, "") << boardAccount;
    struct stat st {};
    ASSERT_EQ(::stat((bbs + "/display/LASTCALL.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, boardAccount ? account->pw_uid : ::geteuid()) << boardAccount;
  }
#endif
}

// `bytes` as Notepad saves them as "Unicode": UTF-16, little end first,
// behind its byte-order mark.
std::string asNotepadUnicode(const std::string& bytes) {
  std::string wide = "\xFF\xFE";
  for (const char c : bytes) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

// Why: a configuration saved as "Unicode" was read as an empty caller count
// and then as a file with an empty name, and such a count.dat started the
// day again at 1. Either is refused with one line that says how to save it,
// and no file of the board changes.
TEST(HandWrittenBoard, AFileSavedAsUnicodeIsRefusedByName) {
  for (const char* name : {"talvenor.cfg", "count.dat"}) {
    TempDir board;
    copyExampleBoard(board);
    writeFile(board / name, asNotepadUnicode(exampleFile(name)));
    const std::map<std::string, std::string> before = snapshot(board.path());
    const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
    // As every stopped run, it leaves the lock file it took.
    std::map<std::string, std::string> after = snapshot(board.path());
    after.erase("MORVELT.LCK");
    EXPECT_EQ(run.exitStatus, 0) << name;
    EXPECT_EQ(run.err, std::string("talvenor: ") + name +
                           " line 1: saved as Unicode (UTF-16); save it as ANSI or UTF-8\n")
        << name;
    EXPECT_EQ(after, before) << name;
  }
}

// A board whose files the rules read as another board's runs as that one,
// byte for byte: its console, its bulletin, history and count; only a
// warning may tell them apart.
TEST(HandWrittenBoard, RunsAsTheBoardTheRulesReadItAs) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> write;   // the board as written
    std::function<void(const TempDir&)> readAs;  // the board the rules read
    std::string err;
  } kCases[] = {
      // Why: a sysop writes the configuration and count.dat by hand; with a
      // Unix editor (LF line ends) and one that saves a byte-order mark, the
      // run is the same as with the shipped CR LF files. A count.dat with
      // the mark once started the day again at 1.
      {"LF line ends behind a byte-order mark",
       [](const TempDir& board) {
         writeFile(board / "talvenor.cfg", "\xEF\xBB\xBF" + withoutCr(exampleFile("talvenor.cfg")));
         writeFile(board / "count.dat", "\xEF\xBB\xBF" + withoutCr(exampleFile("count.dat")));
         ASSERT_EQ(readFile(board / "count.dat"),
                   "\xEF\xBB\xBF"
                   "12-21-2026\n 4 \n");
       },
       [](const TempDir&) {}, ""},
      // Why: a caller count the rules read as 0 lists no one; the run goes
      // on as the rules say, as with a 0, and the warning says why.
      {"a caller count that is a word",
       [](const TempDir& board) {
         writeFile(board / "talvenor.cfg", configBytes({.callerCount = "ten"}));
       },
       [](const TempDir& board) {
         writeFile(board / "talvenor.cfg", configBytes({.callerCount = "0"}));
       },
       "talvenor: warning: talvenor.cfg line 4: the caller count \"ten\" is not a number; "
       "read as 0\n"},
  };
  for (const auto& c : kCases) {
    TempDir readAs;
    copyExampleBoard(readAs);
    c.readAs(readAs);
    const RunResult expected = runBinary(readAs.path(), {"talvenor.cfg"});
    ASSERT_EQ(expected.err, "") << c.what;

    TempDir board;
    copyExampleBoard(board);
    c.write(board);
    const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(visible(run.out), visible(expected.out)) << c.what;
    for (const char* name : {"LASTCALL.BBS", "MORVELT.TMP", "count.dat"}) {
      EXPECT_EQ(visible(readFile(board / name)), visible(readFile(readAs / name)))
          << c.what << ": " << name;
    }
    EXPECT_EQ(workFilesIn(board.path(), "1"), std::vector<std::string>{}) << c.what;
  }
}

TEST(Messages, SayWhatToDoOnOneLine) {
  static const struct {
    const char* what;
    BoardFiles board;
    std::vector<std::string> args;
    bool completes;
    std::string err;
  } kCases[] = {
      {"a caller log without a logon line",
       {.callerLog = crlf({"*************************************************", "  Caller Number 7",
                           "  Call ended Normally"}),
        .countDat = crlf({"0", "0"})},
       {"talvenor.cfg"},
       true,
       "talvenor: warning: CALLERS.LOG holds no logon line, so the bulletin lists a call with "
       "empty fields\n"},
      {"an empty caller log",
       {.callerLog = "", .countDat = crlf({"0", "0"})},
       {"talvenor.cfg"},
       true,
       "talvenor: warning: CALLERS.LOG holds no logon line, so the bulletin lists a call with "
       "empty fields\n"},
      {"a missing count.dat",
       {.callerLog = crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"})},
       {"talvenor.cfg"},
       false,
       "talvenor: cannot open count.dat in {dir}: No such file or directory (on a new board, "
       "create it with: printf '0\\r\\n0\\r\\n' > count.dat; on a share, check first that "
       "it is mounted)\n"},
      {"a missing caller log by a relative path",
       {.config = {.callerLog = "logs/CALLERS.LOG"}, .countDat = crlf({"0", "0"})},
       {"talvenor.cfg"},
       false,
       "talvenor: cannot open logs/CALLERS.LOG in {dir}: No such file or directory\n"},
      {"a missing caller log by an absolute path",
       {.config = {.callerLog = "/nonexistent-talvenor-dir/CALLERS.LOG"},
        .countDat = crlf({"0", "0"})},
       {"talvenor.cfg"},
       false,
       "talvenor: cannot open /nonexistent-talvenor-dir/CALLERS.LOG: No such file or "
       "directory\n"},
      {"a missing configuration in a subdirectory",
       {.callerLog = "", .countDat = crlf({"0", "0"})},
       {"boards/node1.cfg"},
       false,
       "talvenor: cannot open boards/node1.cfg in {dir}: No such file or directory\n"},
      {"a caller count that is a word",
       {.config = {.callerCount = "ten"},
        .callerLog = crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
        .countDat = crlf({"0", "0"})},
       {"talvenor.cfg"},
       true,
       "talvenor: warning: talvenor.cfg line 4: the caller count \"ten\" is not a number; read "
       "as 0\n"},
      {"a caller count line left empty, in a configuration whose name holds a space",
       {.configName = "node 1.cfg",
        .config = {.callerCount = ""},
        .callerLog = crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
        .countDat = crlf({"0", "0"})},
       {"node 1.cfg"},
       true,
       "talvenor: warning: \"node 1.cfg\" line 4: the caller count \"\" is not a number; read "
       "as 0\n"},
      {"a missing caller log whose name holds a space",
       {.config = {.callerLog = "old logs/CALLERS.LOG"}, .countDat = crlf({"0", "0"})},
       {"talvenor.cfg"},
       false,
       "talvenor: cannot open \"old logs/CALLERS.LOG\" in {dir}: No such file or directory\n"},
      {"a missing configuration whose name holds a space",
       {.callerLog = "", .countDat = crlf({"0", "0"})},
       {"my board.cfg"},
       false,
       "talvenor: cannot open \"my board.cfg\" in {dir}: No such file or directory\n"},
      {"a bulletin in a missing directory whose name holds a space",
       {.config = {.bulletin = "no such dir/LASTCALL.BBS"},
        .callerLog = crlf({"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
        .countDat = crlf({"0", "0"})},
       {"talvenor.cfg"},
       false,
       "talvenor: warning: the bulletin was not published: cannot create a file beside \"no such "
       "dir/LASTCALL.BBS\": No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    // A caller log in another directory is missing on purpose.
    writeFile(board / c.board.configName, configBytes(c.board.config));
    if (c.board.config.callerLog.find('/') == std::string::npos) {
      writeFile(board / c.board.config.callerLog, c.board.callerLog);
    }
    if (c.board.countDat) writeFile(board / "count.dat", *c.board.countDat);

    const RunResult run = runBinary(board.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(visible(run.err), visible(inDirectory(c.err, board))) << c.what;
    EXPECT_EQ(exists(board / "LASTCALL.BBS"), c.completes) << c.what;
  }
}

}  // namespace
}  // namespace talvenor::testing
