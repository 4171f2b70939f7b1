/*
 * These tests pin down how a command line becomes a configuration path and how that file becomes a
 * RunConfig. The path tests first check the plain string change, then locateConfigFile against
 * real files, where the order of its attempts decides the result. The readConfig tests write
 * NODE.CFG anew for each case of a table and compare the fields, the failure text or the collected
 * warnings. The tests that touch files use relative names, so the current directory has to be the
 * one that path() writes into.
 */
#include "run/config_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::configBytes;
using testing::failureOf;
using testing::InTempDirTest;
using testing::visible;
using testing::writeFile;

// A command line of nothing but spaces gives an empty string here, not a failure; locateConfigFile
// is what turns that into the usage message.
TEST(ConfigPathFromCommandLine, SkipsLeadingSpacesAndCapitalisesAToZOnly) {
  static const struct {
    std::string commandLine;
    std::string expected;
  } kCases[] = {
      {"", ""},
      {"   ", ""},
      {"talvenor.cfg", "TALVENOR.CFG"},
      {" talvenor.cfg", "TALVENOR.CFG"},
      {"   boards/node1.cfg", "BOARDS/NODE1.CFG"},
      // Only spaces are skipped: a TAB stays at the front.
      {"\tnode.cfg", "\tNODE.CFG"},
      // A second word is part of the one path, trailing spaces too.
      {"my board.cfg  ", "MY BOARD.CFG  "},
      {"node.cfg -v", "NODE.CFG -V"},
      // The neighbours of the two letter ranges stay as they are.
      {"@az[`{~AZ", "@AZ[`{~AZ"},
      {"c:\\bbs\\node1.cfg", "C:\\BBS\\NODE1.CFG"},
      // Bytes above 127 are not letters here.
      {"\xC3\xA4ndra.cfg", "\xC3\xA4NDRA.CFG"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(visible(configPathFromCommandLine(c.commandLine)), visible(c.expected))
        << visible(c.commandLine);
  }
}

// Adds nothing to its base; it gives these tests a suite name of their own, apart from
// LocateConfigFileTest.
class ReadConfigTest : public InTempDirTest {};

// Lets a table row tell one empty name, names({""}), from no names at all, {}. The two differ for
// a file that ends in an extra empty line.
std::vector<std::string> names(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// Numbering starts at 1: a count of 2 gives "NAME 1" and "NAME 2", and a count of 0 gives an empty
// list.
std::vector<std::string> numberedNames(int count) {
  std::vector<std::string> result;
  for (int i = 1; i <= count; ++i) result.push_back("NAME " + std::to_string(i));
  return result;
}

// Built from numberedNames, so the file text and the expected list cannot drift apart. The last
// name gets a line end too, which must not produce a further empty name.
std::string numberedNameLines(int count) {
  std::string lines;
  for (const auto& name : numberedNames(count)) lines += name + "\r\n";
  return lines;
}

// A comma ends a field just as a line end does, so one stray comma moves all that follows. With
// "1,C:\BBS\CALLERS.LOG" on the first line, the second line becomes the bulletin path, the third,
// LASTCALL.BBS, is read as the count and gives 0, and the "10" meant as the count ends up as an
// exclusion name.
TEST_F(ReadConfigTest, ReadsValuesFieldByFieldNotLineByLine) {
  static const std::string kHead = "1\r\nCALLERS.LOG\r\nLASTCALL.BBS\r\n";
  static const struct {
    const char* what;
    std::string file;
    std::string stationId;
    std::string callerLogPath;
    std::string bulletinPath;
    float callerCount;
    std::vector<std::string> exclusionNames;
  } kCases[] = {
      {"exactly four values", kHead + "10\r\n", "1", "CALLERS.LOG", "LASTCALL.BBS", 10, {}},
      {"four values and one empty line", kHead + "10\r\n\r\n", "1", "CALLERS.LOG", "LASTCALL.BBS",
       10, names({""})},
      {"last name without a line end", kHead + "10\r\nSysop\r\nGuest", "1", "CALLERS.LOG",
       "LASTCALL.BBS", 10, names({"Sysop", "Guest"})},
      {"26 names", kHead + "10\r\n" + numberedNameLines(26), "1", "CALLERS.LOG", "LASTCALL.BBS", 10,
       numberedNames(26)},
      {"30 names, all kept", kHead + "10\r\n" + numberedNameLines(30), "1", "CALLERS.LOG",
       "LASTCALL.BBS", 10, numberedNames(30)},
      {"a number, a space and a word on the fourth line", kHead + "5 JOHN\r\nSysop\r\n", "1",
       "CALLERS.LOG", "LASTCALL.BBS", 5, names({"JOHN", "Sysop"})},
      {"a comma in the first line shifts every later value",
       "1,C:\\BBS\\CALLERS.LOG\r\nCALLERS.LOG\r\nLASTCALL.BBS\r\n10\r\n", "1",
       "C:\\BBS\\CALLERS.LOG", "CALLERS.LOG", 0, names({"10"})},
      {"a comma in an exclusion line gives two names", kHead + "10\r\nSysop,Guest\r\n", "1",
       "CALLERS.LOG", "LASTCALL.BBS", 10, names({"Sysop", "Guest"})},
      {"quoted values keep their commas and spaces",
       "\"NODE,1\"\r\n\"LOGS, OLD/CALLERS.LOG\"\r\n  LAST CALL.BBS  \r\n 7 \r\n\" SMITH, J \"\r\n",
       "NODE,1", "LOGS, OLD/CALLERS.LOG", "LAST CALL.BBS", 7, names({" SMITH, J "})},
      {"leading TABs go, letter case stays",
       "\tnode1\r\n\tcallers.log\r\nbull.bbs\r\n3\r\n\tSysOp\r\n", "node1", "callers.log",
       "bull.bbs", 3, names({"SysOp"})},
      {"a caller count of zero", kHead + "0\r\n", "1", "CALLERS.LOG", "LASTCALL.BBS", 0, {}},
      // Written by hand with a Unix editor, or one that saves a byte-order
      // mark: read as meant, and the mark stays out of the station id.
      {"LF line ends", "1\nCALLERS.LOG\nLASTCALL.BBS\n10\nSysop\n\nGuest", "1", "CALLERS.LOG",
       "LASTCALL.BBS", 10, names({"Sysop", "", "Guest"})},
      {"a byte-order mark first",
       "\xEF\xBB\xBF" + kHead + "10\r\n",
       "1",
       "CALLERS.LOG",
       "LASTCALL.BBS",
       10,
       {}},
      {"a byte-order mark and LF line ends",
       "\xEF\xBB\xBF\"NODE 1\"\nCALLERS.LOG\nLAST.BBS\n3\n",
       "NODE 1",
       "CALLERS.LOG",
       "LAST.BBS",
       3,
       {}},
      {"the largest caller count",
       kHead + "32765\r\n",
       "1",
       "CALLERS.LOG",
       "LASTCALL.BBS",
       32765,
       {}},
  };
  for (const auto& c : kCases) {
    writeFile(path("NODE.CFG"), c.file);
    // No warning sink is passed. The case whose count is a file name must therefore still give 0,
    // with the warning skipped and not called through an empty function.
    const RunConfig config = readConfig("NODE.CFG");
    EXPECT_EQ(config.stationId, c.stationId) << c.what;
    EXPECT_EQ(config.callerLogPath, c.callerLogPath) << c.what;
    EXPECT_EQ(config.bulletinPath, c.bulletinPath) << c.what;
    // Exact comparison is sound here: the expected counts are whole numbers up to 32765, which a
    // float holds without rounding.
    EXPECT_EQ(config.callerCount, c.callerCount) << c.what;
    EXPECT_EQ(config.exclusionNames, c.exclusionNames) << c.what;
    EXPECT_EQ(config.exclusionCount(), static_cast<int>(c.exclusionNames.size())) << c.what;
  }
}

// Two kinds of stop are covered. Too few values fail inside the field reads, before any check of
// the count; a bad count fails only after the whole file has been read. 2.5 fails because its
// floor is 2, -0.5 because it is below 0, and 32766 passes both of those checks but is one above
// the limit.
TEST_F(ReadConfigTest, StopsOnTooFewValuesAndOnACallerCountThatIsNoCount) {
  static const std::string kHead = "1\r\nCALLERS.LOG\r\nLASTCALL.BBS\r\n";
  static const struct {
    std::string file;
    std::string expected;
  } kCases[] = {
      {kHead, "NODE.CFG line 4: cannot read a number field: no data left (read past the end)"},
      {"1\r\nCALLERS.LOG\r\n",
       "NODE.CFG line 3: cannot read a text field: no data left (read past the end)"},
      {"", "NODE.CFG line 1: cannot read a text field: no data left (read past the end)"},
      {kHead + "-1\r\n", "NODE.CFG line 4: the caller count -1 is not a whole number of 0 or more"},
      {kHead + "2.5\r\n",
       "NODE.CFG line 4: the caller count 2.5 is not a whole number of 0 or more"},
      {kHead + "-0.5\r\n",
       "NODE.CFG line 4: the caller count -.5 is not a whole number of 0 or more"},
      {kHead + "32766\r\n", "NODE.CFG line 4: the caller count 32766 is larger than 32765"},
      // Lines ended by LF alone are counted like any others.
      {"1\nCALLERS.LOG\nLASTCALL.BBS\n",
       "NODE.CFG line 4: cannot read a number field: no data left (read past the end)"},
      {"\xEF\xBB\xBF"
       "1\nCALLERS.LOG\nLASTCALL.BBS\n-2\n",
       "NODE.CFG line 4: the caller count -2 is not a whole number of 0 or more"},
  };
  for (const auto& c : kCases) {
    writeFile(path("NODE.CFG"), c.file);
    EXPECT_EQ(failureOf([] { readConfig("NODE.CFG"); }), c.expected) << visible(c.file);
  }
}

// Why: list input reads a count that holds no number as 0, and a bulletin of
// no callers follows; the sysop is told, and everything else reads as ever.
TEST_F(ReadConfigTest, ACallerCountThatHoldsNoNumberIsReadAsZeroWithAWarning) {
  static const std::string kHead = "1\r\nCALLERS.LOG\r\nLASTCALL.BBS\r\n";
  static const struct {
    std::string file;
    float callerCount;
    // An empty list is an expectation too: the case must give no warning. "12:30" counts as a
    // number because digits were read before the colon, and "&H0A" because it is read as
    // hexadecimal 10.
    std::vector<std::string> warnings;
  } kCases[] = {
      {kHead + "ten\r\n",
       0,
       {"NODE.CFG line 4: the caller count \"ten\" is not a number; read as 0"}},
      {kHead + "\r\nSysop\r\n",
       0,
       {"NODE.CFG line 4: the caller count \"\" is not a number; read as 0"}},
      {kHead + "-\r\n", 0, {"NODE.CFG line 4: the caller count \"-\" is not a number; read as 0"}},
      // A double quote means nothing in a number field.
      {kHead + "\"10\"\r\n",
       0,
       {"NODE.CFG line 4: the caller count \"\"10\"\" is not a number; read as 0"}},
      // A comma in the first line moves the bulletin path to the count.
      {"1,CALLERS.LOG\r\nLASTCALL.BBS\r\nLASTCALL.BBS\r\n10\r\n",
       0,
       {"NODE.CFG line 3: the caller count \"LASTCALL.BBS\" is not a number; read as 0"}},
      // A number, whatever follows its digits, says nothing.
      {kHead + "10\r\n", 10, {}},
      {kHead + "0\r\n", 0, {}},
      {kHead + " 7 \r\n", 7, {}},
      {kHead + "12:30\r\n", 12, {}},
      {kHead + "&H0A\r\n", 10, {}},
  };
  for (const auto& c : kCases) {
    writeFile(path("NODE.CFG"), c.file);
    // Declared inside the loop so that a warning from one case cannot be counted in the next.
    std::vector<std::string> warnings;
    const RunConfig config =
        readConfig("NODE.CFG", [&warnings](const std::string& line) { warnings.push_back(line); });
    EXPECT_EQ(config.callerCount, c.callerCount) << visible(c.file);
    // Comparing whole lists checks the number of warnings as well as their text, so a repeated
    // warning would fail.
    EXPECT_EQ(warnings, c.warnings) << visible(c.file);
  }
}

TEST_F(ReadConfigTest, AMissingFileStopsWithTheSystemsReason) {
  EXPECT_EQ(failureOf([] { readConfig("NONE.CFG"); }),
            "cannot open NONE.CFG in " + std::filesystem::current_path().string() +
                ": No such file or directory");
}

class LocateConfigFileTest : public InTempDirTest {
 protected:
  // Takes a name relative to the test directory, with or without folders. The content hardly
  // matters, since locateConfigFile looks at names and never reads the file.
  void makeFile(const std::string& name) {
    // Has to come before the write, which needs the folder to be there. For a bare name the parent
    // is the test directory itself, and creating an existing directory is no error.
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    writeFile(path(name), configBytes({}));
  }
};

TEST_F(LocateConfigFileTest, FindsTheUpperCaseFileFromALowerCaseCommandLine) {
  makeFile("TALVENOR.CFG");
  EXPECT_EQ(locateConfigFile("talvenor.cfg"), "TALVENOR.CFG");
  EXPECT_EQ(locateConfigFile("  talvenor.cfg"), "TALVENOR.CFG");
}

// Why: the path is put in capitals before anything else is tried, so the
// capital name wins even over a file named exactly as typed.
TEST_F(LocateConfigFileTest, TheUpperCaseFileWinsOverTheFileAsTyped) {
  makeFile("TALVENOR.CFG");
  makeFile("talvenor.cfg");
  EXPECT_EQ(locateConfigFile("talvenor.cfg"), "TALVENOR.CFG");
}

// BOARDS/NODE1.CFG is tried first and is missing where letter case counts, so the second attempt,
// the path as typed, finds the file. The leading space is dropped for that attempt as well.
TEST_F(LocateConfigFileTest, FindsALowerCaseFileAsTyped) {
  makeFile("boards/node1.cfg");
  EXPECT_EQ(locateConfigFile("boards/node1.cfg"), "boards/node1.cfg");
  EXPECT_EQ(locateConfigFile(" boards/node1.cfg"), "boards/node1.cfg");
}

// Neither the capital path nor the typed one exists where letter case counts, which leaves the
// match that ignores case. The result carries the stored spelling of each folder and file, while a
// leading "./" or an absolute directory stays in front.
TEST_F(LocateConfigFileTest, MatchesEachComponentWithoutRegardToCase) {
  makeFile("Boards/Node1.Cfg");
  EXPECT_EQ(locateConfigFile("boards/node1.cfg"), "Boards/Node1.Cfg");
  EXPECT_EQ(locateConfigFile("./BOARDS/node1.CFG"), "./Boards/Node1.Cfg");
  EXPECT_EQ(locateConfigFile(dir_.path() + "/boards/NODE1.cfg"), dir_.path() + "/Boards/Node1.Cfg");
}

TEST_F(LocateConfigFileTest, PrefersTheExactComponentWhenNamesDifferOnlyByCase) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test body, so none of the files below are made there.
  GTEST_SKIP() << "names that differ only in letter case are one name on Windows";
#endif
  makeFile("Boards/Node1.Cfg");
  makeFile("boards/Node1.Cfg");
  // This folder is already in capitals but its file is not, so the first attempt,
  // BOARDS/NODE1.CFG, still misses and the choice is left to the match by component. For
  // "boards/node1.CFG" the folder spelled exactly "boards" then wins over Boards and BOARDS, and
  // its Node1.Cfg is returned.
  makeFile("BOARDS/node1.cfg");
  EXPECT_EQ(locateConfigFile("boards/node1.CFG"), "boards/Node1.Cfg");
  EXPECT_EQ(locateConfigFile("Boards/NODE1.cfg"), "Boards/Node1.Cfg");
}

TEST_F(LocateConfigFileTest, AFileFoundNowhereIsOpenedAsTypedAndFails) {
  makeFile("other.cfg");
  // An ASSERT, because the next check depends on it: the name handed back is the typed one without
  // its leading space, neither capitals nor other.cfg, and the failure message must show that same
  // name.
  ASSERT_EQ(locateConfigFile(" node1.cfg"), "node1.cfg");
  EXPECT_EQ(failureOf([] { readConfig(locateConfigFile(" node1.cfg")); }),
            "cannot open node1.cfg in " + std::filesystem::current_path().string() +
                ": No such file or directory");
}

TEST_F(LocateConfigFileTest, AnEmptyCommandLineStopsWithTheUsage) {
  // With a usable file present, the failure can come only from the empty command line and not from
  // a file that was not found.
  makeFile("TALVENOR.CFG");
  // The second value is empty only after its spaces are trimmed, so both reach the same check,
  // which comes before any file is looked up.
  for (const char* commandLine : {"", "    "}) {
    EXPECT_EQ(failureOf([&] { locateConfigFile(commandLine); }),
              "no configuration file given (usage: talvenor CONFIG)")
        << "[" << commandLine << "]";
  }
}

}  // namespace
}  // namespace talvenor
