// The installed tree: what `cmake --install` puts under a prefix, and that
// the installed program runs on the installed example board.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {
namespace {

namespace fs = std::filesystem;

// The words of a CMake list held in one string ("a;b").
std::vector<std::string> listItems(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  // Empty items are dropped, so "a;;b" gives "a" and "b", and an empty list gives no items at all,
  // which the tests read as "no companions".
  for (std::string item; std::getline(in, item, ';');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Wraps the text for the shell, so that a path with spaces stays one word. The text itself must
// hold no single quote, which would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Installs the build into a fresh prefix once for all tests here.
class InstalledTree : public ::testing::Test {
 protected:
  // Runs before the first test of the suite. All tests then share the one tree, so a test that
  // writes under the prefix has to remove its files again.
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
#ifdef _WIN32
    // Leaves installStatus_ at -1; SetUp skips every test here before it looks at that value.
    return;
#endif
    // The shell opens the log before cmake starts, so the prefix directory must already exist.
    // With 2>&1 placed after the redirection, errors go to the log as well.
    const std::string command = quoted(TALVENOR_CMAKE_COMMAND) + " --install " +
                                quoted(TALVENOR_BINARY_DIR) + " --prefix " +
                                quoted(prefix_->path()) + " >" + quoted(*prefix_ / "log") + " 2>&1";
    installStatus_ = std::system(command.c_str());
    // The log lies inside the prefix, and the first test compares the tree's names exactly, so a
    // log left behind would count as an unexpected file.
    fs::remove(*prefix_ / "log");
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "cmake --install runs on the build machine, not under wine; .ci/run checks "
                    "the Windows .zip instead";
#endif
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to read a tree
    // that was not fully installed.
    ASSERT_EQ(installStatus_, 0) << "cmake --install failed";
  }

  // Usable only between SetUpTestSuite and TearDownTestSuite, since it dereferences prefix_.
  static std::string installed(const std::string& name) { return *prefix_ / name; }

  static TempDir* prefix_;
  static int installStatus_;
};

TempDir* InstalledTree::prefix_ = nullptr;
// Starts as a failure value: only an install that ran and returned 0 lets the tests proceed.
int InstalledTree::installStatus_ = -1;

// The repository's counterpart of an installed file, named relative to the source root.
std::string source(const std::string& name) {
  return readFile(std::string(TALVENOR_SOURCE_DIR) + "/" + name);
}

TEST_F(InstalledTree, HoldsTheProgramsTheirPagesTheDocumentationAndTheUnits) {
  std::set<std::string> expected = {
      "bin/talvenor",
      "share/man/man1/talvenor.1",
      "share/doc/talvenor/README.md",
      "share/doc/talvenor/LICENSE",
      "share/doc/talvenor/CHANGELOG.md",
      "share/doc/talvenor/docs/manual.md",
      "share/doc/talvenor/docs/DEVELOPING.md",
      "share/doc/talvenor/docs/lastcall.png",
      "share/doc/talvenor/examples/board/README.md",
      "share/doc/talvenor/examples/board/talvenor.cfg",
      "share/doc/talvenor/examples/board/CALLERS.LOG",
      "share/doc/talvenor/examples/board/count.dat",
      "share/doc/talvenor/examples/board/node2.cfg",
      "share/doc/talvenor/examples/board/talvenor.pub",
      "share/doc/talvenor/examples/board/node2.pub",
      "share/doc/talvenor/examples/board/top-week.layout",
      "share/doc/talvenor/examples/board/nodes.layout",
      "share/doc/talvenor/examples/board/hours.layout",
      "share/doc/talvenor/examples/board/web.layout",
      "lib/systemd/system/talvenor@.path",
      "lib/systemd/system/talvenor@.service",
      "lib/systemd/user/talvenor@.path",
      "lib/systemd/user/talvenor@.service",
      "lib/systemd/system-generators/talvenor-generator",
      "lib/systemd/user-generators/talvenor-generator",
  };
  // Each companion brings a program and its page: "talvenor-view" adds bin/talvenor-view and
  // share/man/man1/talvenor-view.1.
  for (const std::string& companion : listItems(TALVENOR_COMPANIONS)) {
    expected.insert("bin/" + companion);
    expected.insert("share/man/man1/" + companion + ".1");
  }
  // The example layouts are expected only in a build that has companions; without them, their
  // presence fails the comparison below.
  if (!listItems(TALVENOR_COMPANIONS).empty()) {
    for (const char* layout : {"bulletin", "compact", "block-art"}) {
      // This tail is the same in the repository and under share/doc/talvenor, so one string names
      // both sides of the byte comparison.
      const std::string name = std::string("examples/layouts/") + layout + ".layout";
      expected.insert("share/doc/talvenor/" + name);
      EXPECT_EQ(readFile(installed("share/doc/talvenor/" + name)), source(name)) << name;
    }
  }
  std::set<std::string> found;
  for (const auto& [name, bytes] : snapshot(prefix_->path())) found.insert(name);
  // Set equality works both ways: a file missing from the tree fails, and so does an installed
  // file that nobody listed. A new install rule therefore needs an entry above.
  EXPECT_EQ(found, expected);

  // The documents are the repository's, byte for byte.
  const std::pair<const char*, const char*> kCopies[] = {
      {"share/man/man1/talvenor.1", "doc/talvenor.1"},
      {"share/doc/talvenor/README.md", "README.md"},
      {"share/doc/talvenor/LICENSE", "LICENSE"},
      {"share/doc/talvenor/CHANGELOG.md", "CHANGELOG.md"},
      {"share/doc/talvenor/docs/manual.md", "docs/manual.md"},
      {"share/doc/talvenor/docs/DEVELOPING.md", "docs/DEVELOPING.md"},
      {"share/doc/talvenor/examples/board/CALLERS.LOG", "examples/board/CALLERS.LOG"},
      {"share/doc/talvenor/examples/board/count.dat", "examples/board/count.dat"},
      {"share/doc/talvenor/examples/board/talvenor.cfg", "examples/board/talvenor.cfg"},
      {"share/doc/talvenor/examples/board/node2.cfg", "examples/board/node2.cfg"},
      {"share/doc/talvenor/examples/board/talvenor.pub", "examples/board/talvenor.pub"},
      {"share/doc/talvenor/examples/board/node2.pub", "examples/board/node2.pub"},
      {"share/doc/talvenor/examples/board/top-week.layout", "examples/board/top-week.layout"},
      {"share/doc/talvenor/examples/board/nodes.layout", "examples/board/nodes.layout"},
      {"share/doc/talvenor/examples/board/hours.layout", "examples/board/hours.layout"},
      {"share/doc/talvenor/examples/board/web.layout", "examples/board/web.layout"},
      {"lib/systemd/system/talvenor@.service", "contrib/systemd/talvenor@.service"},
      {"lib/systemd/user/talvenor@.path", "contrib/systemd/talvenor@.path"},
      {"lib/systemd/system-generators/talvenor-generator", "contrib/systemd/talvenor-generator"},
  };
  for (const auto& [to, from] : kCopies) EXPECT_EQ(readFile(installed(to)), source(from)) << to;
}

// Why: the version is written down once, in the project; the program and
// the first line of its manual page must say the same.
TEST_F(InstalledTree, ProgramAndManualPageGiveTheProjectVersion) {
  // Names the installed binary explicitly, so that the copy under the prefix is what runs.
  const RunResult run = runBinaryWith(prefix_->path(), {"--version"},
                                      {.binary = installed("bin/talvenor"), .clock = ""});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, std::string("talvenor ") + TALVENOR_PROJECT_VERSION + "\n");
  EXPECT_EQ(run.err, "");
  const std::string page = readFile(installed("share/man/man1/talvenor.1"));
  // The position of the first newline is also the length of the first line, so the title line is
  // compared whole, without its line end.
  EXPECT_EQ(page.substr(0, page.find('\n')), std::string(".TH TALVENOR 1 \"") +
                                                 TALVENOR_RELEASE_DATE + "\" \"talvenor " +
                                                 TALVENOR_PROJECT_VERSION + "\" \"User Commands\"");
  const std::string changelog = readFile(installed("share/doc/talvenor/CHANGELOG.md"));
  // The newlines on both sides make the heading a line of its own, with nothing after the release
  // date.
  EXPECT_NE(changelog.find(std::string("\n## [") + TALVENOR_PROJECT_VERSION + "] - " +
                           TALVENOR_RELEASE_DATE + "\n"),
            std::string::npos);
}

TEST_F(InstalledTree, ManualPagesRenderWithoutWarnings) {
  // A machine without man skips the test instead of failing it.
  if (std::system("command -v man >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no man on this machine (.ci/run installs man-db)";
  }
  std::vector<std::string> pages = {"talvenor"};
  for (const std::string& companion : listItems(TALVENOR_COMPANIONS)) pages.push_back(companion);
  for (const std::string& page : pages) {
    const std::string path = installed("share/man/man1/" + page + ".1");
    const std::string warnings = *prefix_ / (page + ".warnings");
    // The pages hold UTF-8 (block and line glyphs), which man renders only
    // in a UTF-8 locale, whatever the tester's own.
    const std::string command = "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + quoted(path) +
                                " >" + quoted(*prefix_ / (page + ".txt")) + " 2>" +
                                quoted(warnings);
    EXPECT_EQ(std::system(command.c_str()), 0) << page;
    // The exit status is not enough on its own: any output on the error stream fails the page too.
    EXPECT_EQ(readFile(warnings), "") << page;
    const std::string text = readFile(*prefix_ / (page + ".txt"));
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT",
                                "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
      // The name must fill a whole line from the left margin, so a mention of FILES within a
      // sentence does not pass for the heading.
      EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos)
          << page << " has no section " << section;
    }
    // The prefix is shared, and the test of the installed names would report these files if it ran
    // later.
    fs::remove(warnings);
    fs::remove(*prefix_ / (page + ".txt"));
  }
}

// Why: the shipped service once ran as root with every privilege
// (`systemd-analyze security` scored it 9.6, "UNSAFE"). Scored as shipped,
// and as the manual sets it up (User= given): at most 2.0, "OK" or better.
TEST_F(InstalledTree, TheServiceIsConfinedAsSystemdScoresIt) {
  if (std::system("systemd-analyze security --help >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no systemd-analyze on this machine (apt-get install systemd)";
  }
  const std::string unit = installed("lib/systemd/system/talvenor@.service");
  TempDir setUp;
  // An appended line belongs to the last section the unit opens, so this sets the service's user
  // only while [Service] comes last and the file ends with a newline. The copy keeps the unit's
  // file name.
  writeFile(setUp / "talvenor@.service", readFile(unit) + "User=bbs\n");
  for (const std::string& path : {unit, setUp / "talvenor@.service"}) {
    const std::string report = setUp / "report";
    // The threshold is in tenths of the score, so 20 stands for 2.0, and a higher score gives a
    // non-zero exit status. Offline mode scores the file at the given path, not a loaded unit.
    const std::string command = "systemd-analyze security --offline=yes --threshold=20 " +
                                quoted(path) + " >" + quoted(report) + " 2>&1";
    // The report is read into the message only on failure; the next pass overwrites it.
    EXPECT_EQ(std::system(command.c_str()), 0) << path << ":\n" << readFile(report);
  }
}

TEST_F(InstalledTree, InstalledProgramPublishesTheBulletinOfTheInstalledExampleBoard) {
  // The run writes LASTCALL.BBS into its board, so it works on a copy and the shared tree stays as
  // installed.
  TempDir board;
  for (const char* name : {"talvenor.cfg", "CALLERS.LOG", "count.dat"}) {
    writeFile(board / name,
              readFile(installed(std::string("share/doc/talvenor/examples/board/") + name)));
  }
  const RunResult run = runBinaryWith(board.path(), {"talvenor.cfg"},
                                      {.binary = installed("bin/talvenor"), .clock = ""});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = splitLines(readFile(board / "LASTCALL.BBS"));
  // Fatal on purpose: lines[6] below would be out of range in a shorter bulletin.
  ASSERT_EQ(lines.size(), 10u);
  // The two literals join into one string, so this compares a full caller row, with its colour
  // codes and column padding.
  EXPECT_EQ(lines[6],
            "@X3E 1 @X3B12-22 @X30JANE Q ROE         @X31ELM CREEK, IL    @X3A11:08 @X3F 45  "
            "@X35 14400  @X38  1  @X31  0  @X34  2");
}

}  // namespace
}  // namespace talvenor::testing
