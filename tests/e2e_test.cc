/*
 * Runs the built talvenor program as a separate process on throwaway copies of the example board
 * and compares its screens, its error line and the files it leaves with expected bytes. A case
 * changes something on a fresh board, runs, and compares, so no case sees another's files. Where
 * the expected bytes are not spelled out, a second board run in the ordinary way serves as the
 * reference. A run that stops still exits with 0 in these tests, so the error line is what tells a
 * stop from a completed run. The last test reads a run's system calls to check the order of its
 * flushes and renames.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

// Sets a variable of this process's environment; an empty value removes it.
void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value);
#else
  // On POSIX, setting a variable to an empty string leaves it defined, while _putenv_s with an
  // empty value removes it. The explicit unsetenv makes both platforms end with the variable
  // absent.
  if (*value == '\0') {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
#endif
}

// Sets only the station id and one excluded name, leaving the rest to the defaults of configBytes.
// The id goes in unchecked, so that a case can hand the program a bad one such as "a/b" and see it
// refused.
std::string configFor(const std::string& stationId) {
  return configBytes({.stationId = stationId, .excluded = {"Sysop"}});
}

// These must stay equal, in text and order, to the logon lines of the example board's CALLERS.LOG,
// since the expected transcript is built from them. The last one is the call that the ANALYZING
// screen names and that the history receives.
const char* const kExampleLogonLines[] = {
    "12-21-26  19:02  (1) MARTA KOIVU (33600) (X) TAMPERE, FI",
    "12-21-26  20:47  (2) DAVE OKAFOR (14400) (X) LAGOS",
    "12-22-26  07:15  (1) SYSOP (115200) (X) LOCAL",
    "12-22-26  09:30  (2) RUTH ELLISON (2400E) (X) PORT OFFICE, ME",
    "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL",
};

// What the example board's run shows up to and including the ANALYZING
// screen, standard output being a file.
std::string exampleTranscriptToAnalyzing() {
  // A run shows one processing screen for each logon line, the SYSOP call included, before it
  // analyses the last call. The two-character node " 1" and twelve spaces put the name after 14
  // characters.
  std::string out = "READING.........\n";
  for (const char* line : kExampleLogonLines) out += processingScreen(line);
  out += "ANALYZING........\n\n 1            JANE Q ROE\n";
  return out;
}

// Kept apart from the part up to ANALYZING because a run that cannot open count.dat stops exactly
// between the two.
std::string exampleTranscript() {
  return exampleTranscriptToAnalyzing() + "CREATING BULLETIN........\nDONE......\n";
}

// The example board as shipped or with one thing changed, and one run:
// what it shows, what it says, and what it leaves. No run leaves a work
// file, complete or stopped.
TEST(ExampleBoardRun, OneRunShowsSaysAndLeavesWhatEachBoardCallsFor) {
  // Marker contents for the case without count.dat. They differ from anything the run would write
  // itself, so finding them unchanged shows that the stop came before either file was replaced.
  const std::string oldHistory =
      crlf({R"("OLD CALLER","2400"," 3","12-20-26",5,"N",0,0,0,"NOWHERE","01:00")"});
  const std::string oldBulletin = "the bulletin of an earlier run\r\n";
  // The table is not static because a lambda in it captures oldHistory and oldBulletin by
  // reference, and those live only as long as this call of the test.
  const struct {
    const char* what;
    std::function<void(const TempDir&)> change;
    std::string out;
    std::string err;                           // "{dir}" for the board's directory
    std::map<std::string, std::string> files;  // left with these bytes
    std::vector<std::string> present, absent;  // left with any bytes, and not there
  } kCases[] = {
      {"the example board",
       [](const TempDir&) {},
       exampleTranscript(),
       "",
       {{"count.dat", crlf({"12-22-2026", " 1 "})},
        {"MORVELT.TMP",
         crlf({R"("JANE Q ROE","14400"," 1","12-22-26",45,"N",0,2,1,"ELM CREEK, IL","11:08")"})}},
       {"LASTCALL.BBS"},
       {}},
      {"no count.dat: a stop at ANALYZING that leaves the history and the bulletin alone",
       [&](const TempDir& board) {
         // Takes away the one file the run needs after its analysis and plants an old history and
         // bulletin. The case also lists count.dat as absent afterwards: the run must report the
         // missing file, not quietly start a new count.
         std::filesystem::remove(board / "count.dat");
         writeFile(board / "MORVELT.TMP", oldHistory);
         writeFile(board / "LASTCALL.BBS", oldBulletin);
       },
       exampleTranscriptToAnalyzing(),
       "talvenor: cannot open count.dat in {dir}: No such file or directory (on a new board, "
       "create it with: printf '0\\r\\n0\\r\\n' > count.dat; on a share, check first that it "
       "is mounted)\n",
       {{"MORVELT.TMP", oldHistory}, {"LASTCALL.BBS", oldBulletin}},
       {},
       {"count.dat"}},
      {"a bulletin in a missing directory: the run still ends with DONE",
       [](const TempDir& board) {
         // Only the bulletin's path is bad here, so the failure is a warning and the transcript is
         // the full one. The run must not create the missing directory to make the path work,
         // which is why "nodir" is expected to be absent.
         writeFile(board / "talvenor.cfg", configBytes({.bulletin = "nodir/LASTCALL.BBS"}));
       },
       exampleTranscript(),
       "talvenor: warning: the bulletin was not published: cannot create a file beside "
       "nodir/LASTCALL.BBS: No such file or directory\n",
       {},
       {},
       {"nodir"}},
      {"a log without a logon line: a blank ANALYZING line",
       [](const TempDir& board) {
         // Without a logon line there is no node and no name to show, but the screen keeps its
         // width: the 14 spaces expected below are the ones that stand before the name in an
         // ordinary run.
         writeFile(board / "CALLERS.LOG", crlf({"*************************************************",
                                                "  Caller Number 123", "  Call ended Normally"}));
       },
       "READING.........\n"
       "ANALYZING........\n"
       "\n" +
           std::string(14, ' ') +
           "\n"
           "CREATING BULLETIN........\n"
           "DONE......\n",
       "talvenor: warning: CALLERS.LOG holds no logon line, so the bulletin lists a call with "
       "empty fields\n",
       {},
       {},
       {}},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    c.change(board);
    const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
    // The status is 0 for the stop at ANALYZING and for the warnings as well, so the comparison of
    // the error text below is what separates the cases.
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(visible(run.out), visible(c.out)) << c.what;
    EXPECT_EQ(run.err, inDirectory(c.err, board)) << c.what;
    EXPECT_EQ(workFilesIn(board.path(), "1"), std::vector<std::string>{}) << c.what;
    for (const auto& [name, bytes] : c.files) {
      EXPECT_EQ(readFile(board / name), bytes) << c.what << ": " << name;
    }
    for (const auto& name : c.present) EXPECT_TRUE(exists(board / name)) << c.what << ": " << name;
    for (const auto& name : c.absent) EXPECT_FALSE(exists(board / name)) << c.what << ": " << name;
  }
}

// Why: to the null device a run writes no screen at all; everything else it
// does is the same, byte for byte.
TEST(ExampleBoardRun, OnTheNullDeviceLeavesTheFilesARunToAFileLeaves) {
  TempDir shown;
  copyExampleBoard(shown);
  ASSERT_EQ(runBinary(shown.path(), {"talvenor.cfg"}).err, "");
  TempDir unseen;
  copyExampleBoard(unseen);
  // The error log goes to a directory of its own. Inside the unseen board it would be one more
  // file in the snapshot, and the comparison with the shown board would fail.
  TempDir logs;
  ASSERT_EQ(waitFor(spawnTalvenor(unseen.path(), "talvenor.cfg", logs / "err", kNoOutput)), 0);
  EXPECT_EQ(readFile(logs / "err"), "");
  EXPECT_EQ(snapshot(unseen.path()), snapshot(shown.path()));
}

// Three calls in a row on the example board: each run adds its caller to
// the history, newest last, and the bulletin lists them newest first.
TEST(ExampleBoardRun, ThreeCallsBuildTheHistoryAndTheBulletinRowByRow) {
  TempDir board;
  copyExampleBoard(board);
  // The three numbers after the "N" or "A" are uploads, downloads and messages left. Bob's single
  // (U) line gives 1,0,0, and Carla's two "Message Left" lines give 0,0,2. Carla's "A" comes from
  // "Call ended Abnormally".
  const std::string jane =
      R"("JANE Q ROE","14400"," 1","12-22-26",45,"N",0,2,1,"ELM CREEK, IL","11:08")";
  const std::string bob = R"("BOB TANAKA","28800"," 2","12-22-26",7,"N",1,0,0,"OSAKA, JP","12:40")";
  const std::string carla =
      R"("CARLA MENDES","57600"," 1","12-22-26",19,"A",0,0,2,"PORTO, PT","13:02")";
  const std::vector<std::string> bobsCall = {
      "*************************************************",
      "  Caller Number 123",
      "12-22-26  12:40  (2) BOB TANAKA (28800) (X) OSAKA, JP",
      "  (U) HAIKU.TXT",
      "  Minutes on line:   7",
      "  Call ended Normally"};
  const std::vector<std::string> carlasCall = {
      "*************************************************",
      "  Caller Number 124",
      "12-22-26  13:02  (1) CARLA MENDES (57600) (X) PORTO, PT",
      "  Message Left: To BOB TANAKA",
      "  Message Left: To SYSOP",
      "  Minutes on line:  19",
      "  Call ended Abnormally"};

  ASSERT_EQ(runBinary(board.path(), {"talvenor.cfg"}).err, "");
  EXPECT_EQ(readFile(board / "MORVELT.TMP"), crlf({jane}));

  // The call is appended, as a board's log grows, so Jane's call is still in the file. Expecting
  // exactly Jane and Bob afterwards therefore also shows that the earlier call is not recorded a
  // second time.
  writeFile(board / "CALLERS.LOG", readFile(board / "CALLERS.LOG") + crlf(bobsCall));
  ASSERT_EQ(runBinary(board.path(), {"talvenor.cfg"}).err, "");
  EXPECT_EQ(readFile(board / "MORVELT.TMP"), crlf({jane, bob}));

  writeFile(board / "CALLERS.LOG", readFile(board / "CALLERS.LOG") + crlf(carlasCall));
  const RunResult third = runBinary(board.path(), {"talvenor.cfg"});
  EXPECT_EQ(third.err, "");
  EXPECT_EQ(readFile(board / "MORVELT.TMP"), crlf({jane, bob, carla}));
  // The count follows the runs, not the log: by now five logon lines carry the date 12-22-26,
  // among them SYSOP and RUTH ELLISON, yet three runs give 3.
  EXPECT_EQ(readFile(board / "count.dat"), crlf({"12-22-2026", " 3 "}));

  const std::string separator = "@X0F" + std::string(77, '\x1d');
  // The bulletin orders its numbers differently from the history: messages left come first, then
  // uploads, then downloads. Jane's 0,2,1 in the record therefore reads 1, 0, 2 in her row. The
  // number at the start of a row is the node, which is why Carla and Jane both show 1.
  const std::string expected = crlf({
      "@X0F @CLS@ @X09                 TALVENOR VERSION 1.1",
      "                     @X07The latest callers of this board, newest first",
      "",
      "@X0ENd                                           @X03Logon @X04Time @X05Connect @X06Msgs  "
      " @X07Files   ",
      "@X0E#   @X09Date  @X0AUser              @X0BCalling From     @X03Time   @X04On   @X05Speed "
      " @X06Left @X0F Up   @X0CDn",
      separator,
      "@X3E 1 @X3B12-22 @X30CARLA MENDES       @X31PORTO, PT        @X3A13:02 @X3F 19  @X35 57600 "
      " @X38  2  @X31  0  @X34  0",
      "@X3E 2 @X3B12-22 @X30BOB TANAKA         @X31OSAKA, JP        @X3A12:40 @X3F  7  @X35 28800 "
      " @X38  0  @X31  1  @X34  0",
      "@X3E 1 @X3B12-22 @X30JANE Q ROE         @X31ELM CREEK, IL    @X3A11:08 @X3F 45  @X35 14400 "
      " @X38  1  @X31  0  @X34  2",
      separator,
      "                   @X0ELast Processed at 13:05:10 On 12-22-2026",
      "                   @X0A   3   Calls Received Since Midnight",
  });
  EXPECT_EQ(visible(readFile(board / "LASTCALL.BBS")), visible(expected));
}

// Faults in the command line, in the configuration or in opening the caller log must be met before
// the first screen and before any file is touched. The expected output is therefore empty and the
// board's files must equal those from before the run.
TEST(StoppedRun, ShowsNothingChangesNoFileAndSaysWhyOnOneLine) {
  static const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> directories;
    std::string err;
  } kCases[] = {
      {"no argument",
       {},
       {},
       {},
       "talvenor: no configuration file given (usage: talvenor CONFIG)\n"},
      {"only spaces",
       {"  "},
       {},
       {},
       "talvenor: no configuration file given (usage: talvenor CONFIG)\n"},
      {"a missing configuration",
       {"node1.cfg"},
       {},
       {},
       "talvenor: cannot open node1.cfg in {dir}: No such file or directory\n"},
      {"three values",
       {"talvenor.cfg"},
       {{"talvenor.cfg", crlf({"1", "CALLERS.LOG", "LASTCALL.BBS"})}},
       {},
       "talvenor: talvenor.cfg line 4: cannot read a number field: no data left (read past the "
       "end)\n"},
      {"a negative caller count",
       {"talvenor.cfg"},
       {{"talvenor.cfg", configBytes({.callerCount = "-1"})}},
       {},
       "talvenor: talvenor.cfg line 4: the caller count -1 is not a whole number of 0 or more\n"},
      {"a missing caller log",
       {"talvenor.cfg"},
       {{"talvenor.cfg", configBytes({.callerLog = "NOLOG.LOG"})}},
       {},
       "talvenor: cannot open NOLOG.LOG in {dir}: No such file or directory\n"},
      {"a caller-log path holding an LF",
       {"talvenor.cfg"},
       {{"talvenor.cfg", configBytes({.callerLog = "\"CALLERS\nLOG\""})}},
       {},
       "talvenor: cannot open CALLERS^JLOG in {dir}: No such file or directory\n"},
      // The directory "a" exists, so work files could have landed in it.
      {"a station id holding a slash",
       {"talvenor.cfg"},
       {{"talvenor.cfg", configFor("a/b")}},
       {"a"},
       "talvenor: talvenor.cfg line 1: the station id holds a path separator or a NUL byte; work "
       "files stay in the current directory\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    // The copied configuration is removed first, so a case has only the files its own row lists.
    // Otherwise a row that forgot to write talvenor.cfg would run on the example's and not stop at
    // all.
    std::filesystem::remove(board / "talvenor.cfg");
    for (const auto& [name, bytes] : c.files) writeFile(board / name, bytes);
    for (const auto& name : c.directories) std::filesystem::create_directory(board / name);
    // Taken after the case's files and directories are in place, so that any difference found
    // later comes from the run and not from the set-up.
    const auto before = snapshot(board.path());

    const RunResult run = runBinary(board.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(visible(run.out), "") << c.what;
    EXPECT_EQ(visible(run.err), visible(inDirectory(c.err, board))) << c.what;
    EXPECT_EQ(snapshot(board.path()), before) << c.what;
  }
}

// Why: a sysop must be able to find what stopped the run in an editor, so
// the stop line names the file and the line.
TEST(StoppedRun, NamesTheFileAndTheLineOfAMalformedValue) {
  const std::string oldCaller =
      R"("OLD CALLER","2400"," 3","12-20-26",5,"N",0,0,0,"NOWHERE","01:00")";
  // Single precision ends near 3.4E38, so 1E99 is written as a proper number but cannot be held.
  // The run must refuse it rather than carry on with an infinity.
  const std::string badMinutes =
      R"("BAD MINUTES","2400"," 3","12-20-26",1E99,"N",0,0,0,"NOWHERE","01:30")";
  static const struct {
    const char* what;
    std::string file;
    std::string bytes;
    std::string err;
  } kCases[] = {
      {"a short logon line", "CALLERS.LOG",
       crlf({"*************************************************", "  Caller Number 7",
             "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL", "  Minutes on line:  12",
             "  Call ended Normally", "12-22-26 11:42"}),
       "talvenor: CALLERS.LOG line 6: logon line too short: no node number in columns 19 to 21\n"},
      {"a caller count that is no count", "talvenor.cfg", configBytes({.callerCount = "2.5"}),
       "talvenor: talvenor.cfg line 4: the caller count 2.5 is not a whole number of 0 or more\n"},
      {"an exclusion name over the text limit", "talvenor.cfg",
       configBytes({.excluded = {"SYSOP", std::string(40000, 'x')}}),
       "talvenor: talvenor.cfg line 6: a line or field is longer than 32767 bytes\n"},
      {"a daily count beyond the number range", "count.dat", crlf({"12-22-2026", " 1E99 "}),
       "talvenor: count.dat line 2: cannot read a number: \"1E99\" is beyond the "
       "single-precision range\n"},
      {"a history record whose minutes are beyond the number range", "MORVELT.TMP",
       crlf({oldCaller, badMinutes}),
       "talvenor: MORVELT.TMP line 2: cannot read a number: \"1E99\" is beyond the "
       "single-precision range\n"},
      // A hostile history line: the terminal shows the bytes and the report
      // stays one line.
      {"a history record whose minutes hold an OSC, C1 controls and an LF", "MORVELT.TMP",
       crlf({oldCaller, R"("BAD","2400"," 3","12-20-26",1E99)"
                        "\x1b]0;owned\x07\xc2\x9d\x9b\n\xc3\xa9"
                        R"(,"N",0,0,0,"NOWHERE","01:30")"}),
       "talvenor: MORVELT.TMP line 2: cannot read a number: \"1E99^[]0;owned^G\\xC2\\x9D\\x9B^J"
       "\xc3\xa9\" is beyond the single-precision range\n"},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    writeFile(board / c.file, c.bytes);
    const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(visible(run.err), visible(c.err)) << c.what;
  }
}

// Why: a board's run must never take its date from the environment; only
// the tests' own build of the program has a fixed clock.
TEST(ShippedProgram, IgnoresTheTestClockSetting) {
  TempDir board;
  copyExampleBoard(board);
  // Gives the date as MM-DD-YYYY, the form in which count.dat keeps its first line. The text is
  // ten characters and a terminating NUL, which the 16 bytes hold.
  const auto today = [] {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
    return std::string(text);
  };
  // The real date is read on both sides of the run, because midnight may pass in between. The date
  // in count.dat may then be either one, and the test does not fail once a day.
  const std::string before = today();
  setEnvironment("TALVENOR_TEST_CLOCK", "01-02-1999 03:04:05.06");
  const RunResult run = runBinary(board.path(), {"talvenor.cfg"}, "");
  // The variable belongs to the whole test process, so it is removed before the checks. A failed
  // check or a later test must not meet the 1999 date.
  setEnvironment("TALVENOR_TEST_CLOCK", "");
  const std::string after = today();
  EXPECT_EQ(run.err, "");
  const std::string date = splitLines(readFile(board / "count.dat")).at(0);
  EXPECT_TRUE(date == before || date == after) << date;
  EXPECT_EQ(readFile(board / "LASTCALL.BBS").find("01-02-1999"), std::string::npos);
}

TEST(ConfigurationPath, IsFoundFromTheCommandLineWhateverItsCase) {
  static const struct {
    const char* fileName;
    std::vector<std::string> args;
  } kCases[] = {
      {"TALVENOR.CFG", {"talvenor.cfg"}},
      {"TALVENOR.CFG", {" talvenor.cfg"}},
      // The words of the command line make one path.
      {"MY BOARD.CFG", {"my", "board.cfg"}},
      {"Boards/Node1.Cfg", {"boards/node1.cfg"}},
  };
  for (const auto& c : kCases) {
    TempDir board;
    copyExampleBoard(board);
    // With the example's own lower-case file gone, a run can succeed only by finding the file
    // whose name has other capitals.
    std::filesystem::remove(board / "talvenor.cfg");
    // For a plain file name the parent is the board's directory, which exists already, and the
    // call does nothing. For "Boards/Node1.Cfg" it makes "Boards".
    std::filesystem::create_directories(std::filesystem::path(board / c.fileName).parent_path());
    writeFile(board / c.fileName, exampleFile("talvenor.cfg"));
    const RunResult run = runBinary(board.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.fileName;
    EXPECT_EQ(run.err, "") << c.fileName;
    // The full transcript also shows that paths inside the configuration start from the current
    // directory: with the configuration in "Boards", CALLERS.LOG is still read from the board
    // itself.
    EXPECT_EQ(visible(run.out), visible(exampleTranscript())) << c.fileName;
  }
}

// Why: a board's configuration names its files in code page 437, a sysop
// on a modern system may type UTF-8; each name must reach the same file on
// every run. Elsewhere the bytes are the name; Windows reads valid UTF-8 as
// UTF-8 and anything else as code page 437.
TEST(ConfigurationPath, NamesWithBytesAbove127ReachTheSameFilesEveryRun) {
  // "CAF\x90.LOG" is CAFÉ.LOG in code page 437, "NOTE\xC3\x89.BBS" NOTEÉ.BBS
  // in UTF-8.
  const std::string callerLog = "CAF\x90.LOG";
  const std::string bulletin = "NOTE\xC3\x89.BBS";
#ifdef _WIN32
  // The names as the file system should hold them. Both spellings, one byte in code page 437 and
  // two in UTF-8, must arrive at the same character, U+00C9. The test opens the files by these
  // names, so it does not depend on the program's own conversion being consistent with itself.
  const std::filesystem::path callerLogOnDisk = L"CAF\u00C9.LOG";
  const std::filesystem::path bulletinOnDisk = L"NOTE\u00C9.BBS";
#else
  const std::filesystem::path callerLogOnDisk = callerLog;
  const std::filesystem::path bulletinOnDisk = bulletin;
#endif
  TempDir board;
  copyExampleBoard(board);
  writeFile(board / "talvenor.cfg",
            configBytes({.callerLog = callerLog, .bulletin = bulletin, .excluded = {"Sysop"}}));
  const std::filesystem::path dir = platform::nativePath(board.path());
  std::filesystem::rename(dir / "CALLERS.LOG", dir / callerLogOnDisk);
  // A twin board with plain ASCII names. It runs as often as the other, so screens, bulletin and
  // history can be compared after each call without spelling out their contents.
  TempDir reference;
  copyExampleBoard(reference);
  writeFile(reference / "talvenor.cfg", configBytes({.excluded = {"Sysop"}}));

  // The second call matters: it must find the log and replace the bulletin under the names the
  // first call used, not create a second file beside them.
  for (int call = 1; call <= 2; ++call) {
    const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
    const RunResult expected = runBinary(reference.path(), {"talvenor.cfg"});
    EXPECT_EQ(run.err, "") << call;
    EXPECT_EQ(visible(run.out), visible(expected.out)) << call;
    std::ifstream published(dir / bulletinOnDisk, std::ios::binary);
    ASSERT_TRUE(published) << call;
    const std::string bytes{std::istreambuf_iterator<char>(published), {}};
    EXPECT_EQ(visible(bytes), visible(readFile(reference / "LASTCALL.BBS"))) << call;
  }
  EXPECT_EQ(readFile(board / "MORVELT.TMP"), readFile(reference / "MORVELT.TMP"));
}

TEST(WorkFilesOnDisk, RunsWithDifferentStationIdsLeaveEachOthersFilesAlone) {
  TempDir board;
  copyExampleBoard(board);
  writeFile(board / "one.cfg", configFor("1"));
  writeFile(board / "two.cfg", configFor("2"));

  const std::vector<std::pair<std::string, std::string>> runs = {{"1", "one.cfg"},
                                                                 {"2", "two.cfg"}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& [station, config] = runs[i];
    // Picks the other entry by 1 - i, which works only while the list holds exactly two runs.
    const std::string& other = runs[1 - i].first;
    // The other station's work files as a stop of it left them.
    for (const auto& work : workFileNames(other)) {
      // Each file holds its own name, so a file that was swapped with another shows up as well as
      // one that was overwritten.
      writeFile(board / work, "left by " + work + "\r\n");
    }

    const RunResult run = runBinary(board.path(), {config});
    EXPECT_EQ(run.err, "") << station;
    EXPECT_EQ(visible(run.out), visible(exampleTranscript())) << station;
    EXPECT_EQ(workFilesIn(board.path(), station), std::vector<std::string>{});
    for (const auto& work : workFileNames(other)) {
      ASSERT_TRUE(exists(board / work)) << work;
      EXPECT_EQ(readFile(board / work), "left by " + work + "\r\n") << work;
      // In the next pass this station is the one that runs. Removing its planted files lets that
      // pass begin without leftovers, which the next test covers separately.
      std::filesystem::remove(board / work);
    }
  }
}

TEST(WorkFilesOnDisk, LeftoversOfAnEarlierStopDoNotDisturbARun) {
  TempDir clean;
  copyExampleBoard(clean);
  const RunResult reference = runBinary(clean.path(), {"talvenor.cfg"});
  ASSERT_EQ(reference.err, "");

  TempDir board;
  copyExampleBoard(board);
  std::string oldRecords;
  // Twenty well-formed records, so that a run which read a leftover work file, or added to it
  // instead of starting it anew, would carry OLD CALLER into its results without any read error.
  for (int i = 0; i < 20; ++i) {
    oldRecords += crlf({R"("OLD CALLER )" + std::to_string(i) +
                        R"(","2400"," 3","12-20-26",5,"N",0,0,0,"NOWHERE","01:00")"});
  }
  writeFile(board / "bull1.tmp", oldRecords);
  writeFile(board / "lc1.wrk", oldRecords);
  writeFile(board / "TMP1.TMP", oldRecords);
  writeFile(board / "ti1.wrk", crlf({" 99 ", " 98 "}));
  writeFile(board / "bu1.tmp", std::string(5000, 'x') + "\r\n");

  const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(visible(run.out), visible(reference.out));
  EXPECT_EQ(workFilesIn(board.path(), "1"), std::vector<std::string>{});
  auto published = snapshot(board.path());
  auto expected = snapshot(clean.path());
  // Compares the whole directory with the clean board's. No planted record, number or run of x may
  // have reached the history, the count or the bulletin, and no leftover may remain as an extra
  // file.
  EXPECT_EQ(published, expected);
}

#ifndef _WIN32
// Why: a crash must never leave a replaced file empty or half written, a
// rename undone, or count.dat counting a call that the history lacks; and
// no file or directory is flushed more often than that needs. Read from the
// run's system calls: each new file is flushed before its rename but
// MORVELT.POS, a hint the next run checks and can do without, which is not
// flushed at all; a flush of the directory follows the history's rename
// before any later rename, and one follows the last rename; the four
// renames into the board's directory take two flushes of it.
TEST(DurableRun, FlushesEachReplacementBeforeItsRenameAndTheHistoryBeforeWhatFollows) {
  const std::string strace = "/usr/bin/strace";
  if (!exists(std::filesystem::path(strace))) GTEST_SKIP() << "needs strace to read the run";
  TempDir board;
  copyExampleBoard(board);
  // The trace is limited to three calls by name, so flushes or renames made through any other call
  // would not appear in it. Changing how the program writes files may mean changing this list and
  // the patterns below.
  const RunResult run = runProgramAlone(
      strace, board.path(),
      {"-e", "trace=openat,fsync,rename", "-o", "trace.txt", TALVENOR_BINARY, "talvenor.cfg"},
      // The leak checker of a sanitizer build cannot run under a tracer.
      {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_TRUE(exists(board / "LASTCALL.BBS"));

  // The calls as events: "sync NAME" (a directory's name is "dir NAME"),
  // "rename TARGET" with the new file's name remembered.
  const std::regex opened(R"re(^openat\(AT_FDCWD, "([^"]*)", ([^)]*)\)\s+=\s+(\d+))re");
  // The patterns accept only calls that succeeded: an open must return a descriptor, and a flush
  // or rename must return 0. A failed flush therefore never counts as one.
  const std::regex synced(R"re(^fsync\((\d+)\)\s+=\s+0)re");
  const std::regex renamed(R"re(^rename\("([^"]*)", "([^"]*)"\)\s+=\s+0)re");
  // Closes are not traced, but the system hands out closed descriptor numbers again. A later open
  // simply overwrites the entry, so a flush is credited to the file that holds the number at that
  // moment.
  std::map<std::string, std::string> byDescriptor;
  std::vector<std::string> events;
  std::map<std::string, std::size_t> fileSyncedAt;
  std::istringstream trace(readFile(board / "trace.txt"));
  for (std::string line; std::getline(trace, line);) {
    std::smatch m;
    if (std::regex_search(line, m, opened)) {
      const bool directory = m[2].str().find("O_DIRECTORY") != std::string::npos;
      byDescriptor[m[3]] = (directory ? "dir " : "") + m[1].str();
    } else if (std::regex_search(line, m, synced)) {
      const std::string what = byDescriptor[m[1]];
      // Directories are left out, since this map answers only whether a new file was flushed. The
      // trace is read in order, so finding a name here when its rename comes up means that the
      // flush came first.
      if (what.rfind("dir ", 0) != 0) fileSyncedAt[what] = events.size();
      events.push_back("sync " + what);
    } else if (std::regex_search(line, m, renamed)) {
      if (m[2] == "MORVELT.POS") {
        EXPECT_FALSE(fileSyncedAt.count(m[1])) << "the place is flushed: it costs every run";
      } else {
        EXPECT_TRUE(fileSyncedAt.count(m[1])) << m[2] << " renamed before it was flushed";
      }
      events.push_back("rename " + m[2].str());
    }
  }
  std::vector<std::size_t> renames;
  int directorySyncs = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].rfind("rename ", 0) == 0) renames.push_back(i);
    if (events[i] == "sync dir .") ++directorySyncs;
  }
  // This must stop the test rather than just record a failure, because renames.back() below needs
  // at least one entry.
  ASSERT_EQ(renames.size(), 4u) << ::testing::PrintToString(events);
  // Looks strictly between two events. With renames at events 3, 6, 8 and 9 and the history's at
  // 3, the history's check looks at events 4 and 5, and the check after the last rename looks from
  // event 10 on.
  const auto directorySyncBetween = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from + 1; i < to; ++i) {
      if (events[i] == "sync dir .") return true;
    }
    return false;
  };
  for (std::size_t r = 0; r < renames.size(); ++r) {
    if (events[renames[r]] != "rename MORVELT.TMP") continue;
    // If the history's rename is the last one, the range runs to the end of the events, so its
    // directory flush is still required.
    const std::size_t next = r + 1 < renames.size() ? renames[r + 1] : events.size();
    EXPECT_TRUE(directorySyncBetween(renames[r], next)) << ::testing::PrintToString(events);
  }
  EXPECT_TRUE(directorySyncBetween(renames.back(), events.size()))
      << ::testing::PrintToString(events);
  // The checks above set the least that is needed; this one sets the most. A further flush of the
  // directory would keep the order right but slow every call, so it fails here.
  EXPECT_EQ(directorySyncs, 2) << ::testing::PrintToString(events);
}
#endif

}  // namespace
}  // namespace talvenor::testing
