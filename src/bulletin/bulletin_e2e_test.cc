// Whole runs of the real binary, from the caller log to the published
// bulletin and the cleaned-up work files.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "platform/paths.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

// Bulletin lines are mostly runs of spaces between colour codes.
constexpr auto sp = &spaces;

// The byte counts matter as well as the words. The separator is 49 stars plus CR LF, 51 bytes, and
// the whole log is 240 bytes; these are the two numbers the MORVELT.POS check expects, so an edit
// here moves them. The two (D) lines, the message, the 45 minutes and the normal end become the
// 0,2,1, the 45 and the "N" of kJane.
const std::string kCallerLog = crlf({
    "*************************************************",
    "  Caller Number 41",
    "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL",
    "  (D) GAMES.ZIP",
    "  (D) TOOLS.ZIP",
    "  Message Left: To AL SMITH",
    "  Minutes on line:  45",
    "  Call ended Normally",
});

// The three numbers after the status are uploads, downloads and messages, in that order. The
// bulletin row shows them as messages, uploads, downloads, so the 0,1,0 here appears there as 0,
// 0, 1.
const std::string kRuth =
    "\"RUTH ELLISON\",\"2400\",\"12\",\"03-12-94\",12,\"N\",0,1,0,\"PORT OFFICE, ME\",\"09:30\"";
const std::string kAl =
    "\"AL SMITH\",\"2400\",\" 1\",\"03-13-94\",12,\"A\",1,0,0,\"RIVERTON\",\"20:31\"";
// The record the run has to make out of kCallerLog. It is not in the history beforehand.
const std::string kJane =
    "\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,\"ELM CREEK, IL\",\"21:07\"";

// The console is a file here, so each screen is its plain text.
const std::string kTranscript =
    "READING.........\n"
    "PROCESSING.........\n"
    "\n"
    "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL\n"
    "ANALYZING........\n"
    "\n"
    " 3            JANE Q ROE\n"
    "CREATING BULLETIN........\n"
    "DONE......\n";

// 81 bytes, of which the four of the colour code take no place on the screen: 77 are left to see.
const std::string kSeparator = "@X0F" + std::string(77, '\x1d');

// The bulletin of the run at 12-22-2026 13:05:09.50: the new call first,
// then the two calls already in the history, newest first.
const std::string kBulletin = crlf({
    "@X0F @CLS@ @X09" + sp(8) + "         TALVENOR VERSION 1.1",
    sp(21) + "@X07" + BulletinWriter::kCreditText,
    "",
    "@X0ENd" + sp(43) + "@X03Logon @X04Time @X05Connect @X06Msgs   @X07Files   ",
    "@X0E#   @X09Date  @X0AUser" + sp(14) +
        "@X0BCalling From     @X03Time   @X04On   @X05Speed  @X06Left @X0F Up   @X0CDn",
    kSeparator,
    "@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
        "@X3A21:07 @X3F 45  @X35 14400  @X38  1  @X31  0  @X34  2",
    "@X3E 1 @X3903-13 @X30AL SMITH" + sp(11) + "@X31RIVERTON" + sp(9) +
        "@X3A20:31 @X3F 12  @X35  2400  @X38  0  @X31  1  @X34  0",
    "@X3E12 @X3B03-12 @X30RUTH ELLISON" + sp(7) + "@X31PORT OFFICE, ME" + sp(2) +
        "@X3A09:30 @X3F 12  @X35  2400  @X38  0  @X31  0  @X34  1",
    kSeparator,
    sp(19) + "@X0ELast Processed at 13:05:10 On 12-22-2026",
    sp(19) + "@X0A   5   Calls Received Since Midnight",
});

// The date in the file is the day of the run, and the one new call takes the count from 4 to 5,
// the number in the bulletin's footer.
const std::string kCountBefore = "12-22-2026\r\n 4 \r\n";
const std::string kCountAfter = "12-22-2026\r\n 5 \r\n";
// The history runs oldest first, the reverse of the bulletin, so the new call goes after the
// records already there and those keep their bytes.
const std::string kHistoryBefore = crlf({kRuth, kAl});
const std::string kHistoryAfter = crlf({kRuth, kAl, kJane});

#ifndef _WIN32
// The mask drops the file type and keeps the permission, set-id and sticky bits. A file that
// cannot be examined gives 0, which no expected mode here equals, so a missing bulletin fails the
// comparison.
mode_t permissionsOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}
#endif

// Gives each test a board directory of its own. A test calls setUpBoard first, then adds whatever
// already stands at the bulletin path, then calls run(), since the binary sees only what is on
// disk when it starts.
class BulletinRunTest : public ::testing::Test {
 protected:
  // A board with a history of two calls, one new call in the log and six
  // calls counted today before this one.
  void setUpBoard(const std::string& bulletinPath) {
    // The configuration name has to be the one run() passes, letter case included, because a file
    // system may tell the cases apart. The station id 7 is the digit in bu7.tmp, lc7.wrk and
    // bull7.tmp, and the one given to workFilesIn.
    writeBoard(board_.path(), {.configName = "TALVENOR.CFG",
                               .config = {.stationId = "7",
                                          .bulletin = bulletinPath,
                                          .callerCount = "3",
                                          .excluded = {"Sysop"}},
                               .callerLog = kCallerLog,
                               .countDat = kCountBefore,
                               .history = kHistoryBefore});
  }

  RunResult run() { return runBinary(board_.path(), {"TALVENOR.CFG"}); }

  TempDir board_;
};

TEST_F(BulletinRunTest, CompleteRunPublishesTheBulletinAndLeavesOnlyItsResults) {
  setUpBoard("LASTCALL.BBS");
  // Taken before the run so that the files the run should leave alone, the log among them, are
  // later held to their exact bytes without being listed here.
  const std::map<std::string, std::string> before = snapshot(board_.path());

  const RunResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(visible(result.out), visible(kTranscript));
  EXPECT_EQ(workFilesIn(board_.path(), "7"), std::vector<std::string>{});

  // Erasing a name that is absent does nothing, so the comparison with the expected files holds
  // with or without the lock.
  std::map<std::string, std::string> after = snapshot(board_.path());
  // The lock of the shared state may stay behind; nothing else may appear.
  after.erase("MORVELT.LCK");
  // Starts from the old state and overwrites or adds only what the run may change. A new result
  // file of the program needs an entry here, or the comparison of names fails.
  std::map<std::string, std::string> expected = before;
  expected["count.dat"] = kCountAfter;
  expected["MORVELT.TMP"] = kHistoryAfter;
  expected["LASTCALL.BBS"] = kBulletin;
  // Where the history's newest call stands in the log: from its header (the
  // line after the separator) to the log's end, with the hash of the new
  // history.
  expected["MORVELT.POS"] = crlf({"CALLERS.LOG", "51 240", "6d8fafcbcdc7c890", kJane});
  // The names are compared before the contents, so a missing or surplus file is reported by name
  // and not as a difference of bytes.
  std::set<std::string> afterNames;
  std::set<std::string> expectedNames;
  for (const auto& [name, bytes] : after) afterNames.insert(name);
  for (const auto& [name, bytes] : expected) expectedNames.insert(name);
  EXPECT_EQ(afterNames, expectedNames);
  for (const auto& [name, bytes] : expected) {
    const auto found = after.find(name);
    // A missing file has already failed the comparison of names; going on avoids reading through
    // an end iterator.
    if (found == after.end()) continue;
    EXPECT_EQ(visible(found->second), visible(bytes)) << name;
  }
  // This list is compared as a whole, in the set's sorted order and with MORVELT.LCK among the
  // names, so the check expects the lock file in the directory.
  std::set<std::string> allowed = expectedNames;
  allowed.insert("MORVELT.LCK");
  EXPECT_EQ(namesIn(board_.path()), std::vector<std::string>(allowed.begin(), allowed.end()));
}

// Failing to publish costs only the bulletin: the run prints its whole transcript, cleans up,
// exits with 0 and gives one warning. Count and history hold the new call all the same.
TEST_F(BulletinRunTest, MissingBulletinDirectoryStillEndsTheRun) {
  setUpBoard("missing/LASTCALL.BBS");

  const RunResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(visible(result.out), visible(kTranscript));
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the prefix.
  EXPECT_EQ(result.err.rfind("talvenor: warning: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("missing/LASTCALL.BBS"), std::string::npos) << result.err;
  // The first line feed must be the last byte, which means exactly one line. For empty text both
  // sides would be npos and equal; the prefix check above rules that case out.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << visible(result.err);
  EXPECT_EQ(workFilesIn(board_.path(), "7"), std::vector<std::string>{});
  // The program must not create the directory the configuration names.
  EXPECT_FALSE(exists(board_ / "missing"));
  EXPECT_EQ(readFile(board_ / "count.dat"), kCountAfter);
  EXPECT_EQ(readFile(board_ / "MORVELT.TMP"), kHistoryAfter);
}

#ifdef _WIN32
// Keeps the name of the test that other systems run, so that it is reported as skipped here and
// does not vanish from the list.
TEST_F(BulletinRunTest, LinkAtTheBulletinPathKeepsPointingAtTheNewBulletin) {
  GTEST_SKIP() << "a symbolic link takes an administrator's right on Windows; a board's "
                  "bulletin there is a plain file";
}

// Windows keeps attributes where other systems keep permission bits: a
// bulletin the sysop hid from directory listings stays hidden.
TEST_F(BulletinRunTest, ReplacedBulletinKeepsItsAttributes) {
  setUpBoard("LASTCALL.BBS");
  writeFile(board_ / "LASTCALL.BBS", "the old bulletin\r\n");
  const std::wstring bulletin = platform::nativePath(board_ / "LASTCALL.BBS").native();
  // An assertion, because without the attribute in place beforehand the last check would say
  // nothing about the run.
  ASSERT_TRUE(::SetFileAttributesW(bulletin.c_str(), FILE_ATTRIBUTE_HIDDEN));

  const RunResult result = run();

  EXPECT_EQ(result.err, "");
  EXPECT_EQ(visible(readFile(board_ / "LASTCALL.BBS")), visible(kBulletin));
  // Only the one bit is compared, as Windows may set others, such as the archive bit, on the same
  // file.
  EXPECT_EQ(::GetFileAttributesW(bulletin.c_str()) & FILE_ATTRIBUTE_HIDDEN,
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
}
#else
// Had the new file simply been renamed over the configured path, the link would be gone and
// boards/last.ans would still hold the old text. The checks cover the link, its target and the
// bytes behind it.
TEST_F(BulletinRunTest, LinkAtTheBulletinPathKeepsPointingAtTheNewBulletin) {
  setUpBoard("LASTCALL.BBS");
  std::filesystem::create_directory(board_ / "boards");
  writeFile(board_ / "boards/last.ans", "the old bulletin\r\n");
  // The target is relative, so it is resolved from the directory that holds the link, here the
  // board's own.
  ASSERT_EQ(::symlink("boards/last.ans", (board_ / "LASTCALL.BBS").c_str()), 0);

  const RunResult result = run();

  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::filesystem::is_symlink(board_ / "LASTCALL.BBS"));
  EXPECT_EQ(std::filesystem::read_symlink(board_ / "LASTCALL.BBS").string(), "boards/last.ans");
  EXPECT_EQ(visible(readFile(board_ / "boards/last.ans")), visible(kBulletin));
  // No temporary file may stay beside the real bulletin either.
  EXPECT_EQ(namesIn(board_ / "boards"), std::vector<std::string>{"last.ans"});
  EXPECT_EQ(workFilesIn(board_.path(), "7"), std::vector<std::string>{});
}

TEST_F(BulletinRunTest, ReplacedBulletinKeepsItsPermissions) {
  setUpBoard("LASTCALL.BBS");
  writeFile(board_ / "LASTCALL.BBS", "the old bulletin\r\n");
  // 0640 differs from the 0644 a new file gets under the common umask of 022, so a replacement
  // that did not carry the mode over would show.
  ASSERT_EQ(::chmod((board_ / "LASTCALL.BBS").c_str(), 0640), 0);

  const RunResult result = run();

  EXPECT_EQ(result.err, "");
  EXPECT_EQ(visible(readFile(board_ / "LASTCALL.BBS")), visible(kBulletin));
  EXPECT_EQ(permissionsOf(board_ / "LASTCALL.BBS"), 0640u);
}
#endif

// Looks in the bulletin's own directory as well as the board's, since a temporary file could be
// left in either.
TEST_F(BulletinRunTest, BulletinInASubdirectoryLeavesNoTemporaryFileThere) {
  setUpBoard("pub/LASTCALL.BBS");
  std::filesystem::create_directory(board_ / "pub");

  const RunResult result = run();

  EXPECT_EQ(result.err, "");
  EXPECT_EQ(visible(readFile(board_ / "pub/LASTCALL.BBS")), visible(kBulletin));
  EXPECT_EQ(namesIn(board_ / "pub"), std::vector<std::string>{"LASTCALL.BBS"});
  EXPECT_EQ(workFilesIn(board_.path(), "7"), std::vector<std::string>{});
}

// Unlike a missing bulletin directory, this ends the run early: the message carries no "warning",
// DONE is not printed and the work files stay.
TEST_F(BulletinRunTest, StopWhileWritingTheBulletinLeavesTheOldOneAndTheWorkFiles) {
  setUpBoard("LASTCALL.BBS");
  writeFile(board_ / "LASTCALL.BBS", "the old bulletin\r\n");
  // The bu file cannot be created over a directory.
  std::filesystem::create_directory(board_ / "bu7.tmp");

  const RunResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  // Everything up to and including the CREATING BULLETIN line, the last one printed before the
  // stop.
  const std::string untilBulletin = kTranscript.substr(0, kTranscript.find("DONE"));
  EXPECT_EQ(visible(result.out), visible(untilBulletin));
  EXPECT_EQ(result.err.rfind("talvenor: ", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("bu7.tmp"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << visible(result.err);
  EXPECT_EQ(readFile(board_ / "LASTCALL.BBS"), "the old bulletin\r\n");
  // Count and history are complete before the bulletin is begun, so the stop does not take them
  // back.
  EXPECT_EQ(readFile(board_ / "count.dat"), kCountAfter);
  EXPECT_EQ(readFile(board_ / "MORVELT.TMP"), kHistoryAfter);
  // The work files show how far the run came: lc7.wrk has the bytes of the new history, and
  // bull7.tmp the same three records newest first.
  EXPECT_EQ(readFile(board_ / "lc7.wrk"), kHistoryAfter);
  EXPECT_EQ(readFile(board_ / "bull7.tmp"), crlf({kJane, kAl, kRuth}));
}

// Why: callers type their own name and city, and every later caller's
// terminal shows the bulletin. Their text is shown, never obeyed; the
// history keeps it as logged, and the console, a file here, shows it as the
// bulletin does (a later `cat` of the file obeyed it once).
TEST(HostileCallerRun, BulletinShowsCallerTextHarmlesslyAndTheHistoryKeepsItAsLogged) {
  // An escape sequence that sets a terminal's title, then one that clears its screen. Each of the
  // three control bytes is shown as one "?", so shownName has the same 14 bytes and the columns
  // after it do not move.
  const std::string hostileName = "\x1b]0;owned\x07\x1b[2J";
  const std::string shownName = "?]0;owned??[2J";
  // The colour code stands in the city. The console shows it unchanged, as it means something only
  // to the board; the bulletin shows "?X8F TOWN".
  const std::string logonLine = "03-14-94  21:07  (3) " + hostileName + " (14400) (X) @X8F TOWN";
  // The name is 19 bytes long, so it ends right where the city's "@X31" begins: 18 + 4 + 19 = 41.
  // Left alone, its "@CLS" and that "@" would together read as a clear screen.
  const std::string earlier =
      "\"ABCDEFGHIJKLMNO@CLS\",\"2400\",\" 1\",\"03-13-94\",12,\"A\",1,0,0,\"RIVERTON\",\"20:31\"";
  TempDir board;
  // The log has no line on how the call ended, which is why the status in the expected record is
  // empty.
  writeBoard(board.path(), {.config = {.callerCount = "3"},
                            .callerLog = crlf({logonLine, "  Minutes on line:  45"}),
                            .countDat = kCountBefore,
                            .history = crlf({earlier})});

  const RunResult result = runBinary(board.path(), {"talvenor.cfg"});

  EXPECT_EQ(result.err, "");
  EXPECT_EQ(visible(result.out), visible("READING.........\n"
                                         "PROCESSING.........\n"
                                         "\n"
                                         "03-14-94  21:07  (3) " +
                                         shownName +
                                         " (14400) (X) @X8F TOWN"
                                         "\n"
                                         "ANALYZING........\n"
                                         "\n"
                                         " 3            " +
                                         shownName +
                                         "\n"
                                         "CREATING BULLETIN........\n"
                                         "DONE......\n"));
  // The raw control bytes are expected here; replacing them belongs to showing the text and not to
  // storing it.
  EXPECT_EQ(visible(readFile(board / "MORVELT.TMP")),
            visible(crlf({earlier, "\"" + hostileName +
                                       "\",\"14400\",\" 3\",\"03-14-94\",45,\"\",0,0,0,"
                                       "\"@X8F TOWN\",\"21:07\""})));
  EXPECT_EQ(visible(readFile(board / "LASTCALL.BBS")),
            visible(crlf({
                "@X0F @CLS@ @X09" + sp(8) + "         TALVENOR VERSION 1.1",
                sp(21) + "@X07" + BulletinWriter::kCreditText,
                "",
                "@X0ENd" + sp(43) + "@X03Logon @X04Time @X05Connect @X06Msgs   @X07Files   ",
                "@X0E#   @X09Date  @X0AUser" + sp(14) +
                    "@X0BCalling From     @X03Time   @X04On   @X05Speed  @X06Left @X0F Up   "
                    "@X0CDn",
                kSeparator,
                "@X3E 3 @X3B03-14 @X30?]0;owned??[2J" + sp(5) + "@X31?X8F TOWN" + sp(8) +
                    "@X3A21:07 @X3F 45  @X35 14400  @X38  0  @X31  0  @X34  0",
                "@X3E 1 @X3903-13 @X30ABCDEFGHIJKLMNO?CLS@X31RIVERTON" + sp(9) +
                    "@X3A20:31 @X3F 12  @X35  2400  @X38  0  @X31  1  @X34  0",
                kSeparator,
                sp(19) + "@X0ELast Processed at 13:05:10 On 12-22-2026",
                sp(19) + "@X0A   5   Calls Received Since Midnight",
            })));
}

}  // namespace
}  // namespace talvenor::testing
