// The publication list on boards of real files: every run publishes each
// entry byte for byte as talvenor-view --entry renders it, a faulty entry
// is one warning and the rest are published, and a board without the list
// runs as it always has.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "view_support.h"

namespace talvenor::testing {
namespace {

std::string exampleLayout(const std::string& name) {
  return readFile(std::string(TALVENOR_SOURCE_DIR) + "/examples/layouts/" + name);
}

// Every form once, from a layout and from the bulletin itself.
const std::vector<std::string> kEveryForm = {
    "# the board's screens",
    "compact.layout board COMPACT.BBS",
    "compact.layout pipe COMPACT.PIP",
    "compact.layout ctrl-a COMPACT.MSG",
    "block-art.layout ans ART.ANS rows=2",
    "compact.layout text www/compact.txt",
    "- html www/index.html refresh=60",
    "compact.layout html-fragment www/compact.part",
    "- json www/calls.json",
#ifdef TALVENOR_HAVE_PNG
    "compact.layout png www/compact.png",
#endif
    "- ans LASTCALL.ANS",
};

void writeListedBoard(const TempDir& board, const std::vector<std::string>& list) {
  copyExampleBoard(board);
  writeFile(board / "compact.layout", exampleLayout("compact.layout"));
  writeFile(board / "block-art.layout", exampleLayout("block-art.layout"));
  std::filesystem::create_directory(board / "www");
  std::string bytes;
  for (const std::string& line : list) bytes += line + "\n";
  writeFile(board / "talvenor.pub", bytes);
}

// The fields of an entry line: layout, form, destination.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

TEST(PublicationList, EveryRunPublishesEachEntryAsTheViewerRendersIt) {
  TempDir board;
  writeListedBoard(board, kEveryForm);
  // Two runs: the first fills the history, the second counts a call, so
  // that the calls today and the rows both show.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fill", "talvenor.cfg"}, {"talvenor.cfg"}}) {
    const RunResult run = runBinary(board.path(), args);
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.err, "");
    for (std::size_t line = 2; line <= kEveryForm.size(); ++line) {
      const std::vector<std::string> fields = fieldsOf(kEveryForm[line - 1]);
      const bool fromBulletin = fields[0] == "-" && fields[1] != "json";
      const RunResult view = runViewAt(kRunClock, board.path(),
                                       {"--entry", "talvenor.pub:" + std::to_string(line),
                                        fromBulletin ? "LASTCALL.BBS" : "MORVELT.TMP"});
      ASSERT_EQ(view.exitStatus, 0) << view.err;
      EXPECT_EQ(readFile(board / fields[2]), view.out) << kEveryForm[line - 1];
    }
  }
  // The viewer's own options give the same bytes.
  EXPECT_EQ(
      runViewAt(kRunClock, board.path(), {"--board", "--layout", "compact.layout", "MORVELT.TMP"})
          .out,
      readFile(board / "COMPACT.BBS"));
  EXPECT_EQ(runViewAt(kRunClock, board.path(), {"--html", "--refresh", "60", "LASTCALL.BBS"}).out,
            readFile(board / "www/index.html"));
  // What the entries are: the layout's rows in the board's codes, the page
  // that loads itself again.
  const std::vector<std::string> bbs = splitLines(readFile(board / "COMPACT.BBS"));
  ASSERT_EQ(bbs.size(), 9u);
  EXPECT_EQ(bbs[2], "@X0E 1 @X0AJANE Q ROE        @X0BELM CREEK, I @X0F11:08");
  EXPECT_EQ(bbs[8], "@X0E   0 calls today      @X08as of 13:05:10");
  const std::string page = readFile(board / "www/index.html");
  EXPECT_NE(page.find("initial-scale=1\">\n<meta http-equiv=\"refresh\" content=\"60\">\n<title>"),
            std::string::npos)
      << page;
}

// The lines of a text whose lines end with LF.
std::vector<std::string> lfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The entries of a list, by line: the line's number and its fields.
std::vector<std::pair<int, std::vector<std::string>>> entriesOf(const std::string& list) {
  std::vector<std::pair<int, std::vector<std::string>>> entries;
  int number = 0;
  for (const std::string& line : lfLines(list)) {
    ++number;
    const std::vector<std::string> fields = fieldsOf(line);
    if (!fields.empty() && fields[0][0] != '#') entries.emplace_back(number, fields);
  }
  return entries;
}

// The shipped example board, filled once and then run by both of its nodes
// in turn as their calls come in: every run publishes each entry of its
// node's list as the viewer renders it from the files the run left, the
// statistics from the caller log with the configuration's never-listed
// name left out of the top lists.
TEST(PublicationList, TheTwoNodeExampleBoardPublishesItsScreensOnEveryRun) {
  TempDir board;
  for (const char* name :
       {"talvenor.cfg", "node2.cfg", "CALLERS.LOG", "count.dat", "talvenor.pub", "node2.pub",
        "top-week.layout", "nodes.layout", "hours.layout", "web.layout"}) {
    writeFile(board / name, exampleFile(name));
  }
  const struct {
    std::vector<std::string> args;
    std::string list;
    std::vector<std::string> call;
  } runs[] = {
      {{"--fill", "talvenor.cfg"}, "talvenor.pub", {}},
      {{"node2.cfg"},
       "node2.pub",
       {"*************************************************", "  Caller Number 123",
        "12-22-26  12:40  (2) BOB TANAKA (28800) (X) OSAKA, JP", "  Minutes on line:   7",
        "  Call ended Normally"}},
      {{"talvenor.cfg"},
       "talvenor.pub",
       {"*************************************************", "  Caller Number 124",
        "12-22-26  13:02  (1) CARLA MENDES (57600) (X) PORTO, PT", "  Minutes on line:  19",
        "  Call ended Normally"}},
  };
  for (const auto& run : runs) {
    writeFile(board / "CALLERS.LOG", readFile(board / "CALLERS.LOG") + crlf(run.call));
    const RunResult result = runBinary(board.path(), run.args);
    ASSERT_EQ(result.exitStatus, 0);
    ASSERT_EQ(result.err, "") << run.list;
    const auto entries = entriesOf(readFile(board / run.list));
    ASSERT_EQ(entries.size(), 7u);
    for (const auto& [line, fields] : entries) {
      const bool fromBulletin = fields[0] == "-" && fields[1] != "json";
      const RunResult view =
          runViewAt(kRunClock, board.path(),
                    {"--entry", run.list + ":" + std::to_string(line), "--log", "CALLERS.LOG",
                     "--hide", "Sysop", fromBulletin ? "LASTCALL.BBS" : "MORVELT.TMP"});
      ASSERT_EQ(view.exitStatus, 0) << view.err;
      EXPECT_EQ(readFile(board / fields[2]), view.out) << run.list << " " << fields[2];
    }
  }
  // The last run's screens, as a caller sees them: the sysop is left out
  // of the top list, not out of the nodes' lists.
  const auto repeated = [](const char* glyph, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += glyph;
    return text;
  };
  const std::string rule = repeated("\u2500", 76);
  EXPECT_EQ(runView(board.path(), {"--text", "TOPWEEK.BBS"}).out,
            "  Top callers of the week" + spaces(39) + "12-22-2026  \n" + rule +
                "\n"
                "  #  Caller                Calls  Minutes   First called\n"
                "  1  MARTA KOIVU               1       23   12-21-26 19:02\n"
                "  2  DAVE OKAFOR               1        8   12-21-26 20:47\n"
                "  3  RUTH ELLISON              1       12   12-22-26 09:30\n"
                "  4  JANE Q ROE                1       45   12-22-26 11:08\n"
                "  5  BOB TANAKA                1        7   12-22-26 12:40\n"
                "  6  CARLA MENDES              1       19   12-22-26 13:02\n" +
                rule + "\n     7 calls this week, 7 in the log from 7 callers\n");
  EXPECT_EQ(runView(board.path(), {"--text", "NODES.BBS"}).out,
            "  Today's callers, node by node" + spaces(33) + "12-22-2026  \n" + rule +
                "\n Node 1 " + repeated("\u2500", 69) +
                "\n"
                "   CARLA MENDES         PORTO, PT           13:02    19 min\n"
                "   JANE Q ROE           ELM CREEK, IL       11:08    45 min\n"
                "   SYSOP                LOCAL               07:15    41 min\n"
                " Node 2 " +
                repeated("\u2500", 69) +
                "\n"
                "   BOB TANAKA           OSAKA, JP           12:40     7 min\n"
                "   RUTH ELLISON         PORT OFFICE, ME     09:30    12 min\n" +
                rule +
                "\n Calls of each node, all of the log:\n"
                "  node  1 " +
                repeated("\u2588", 50) + "     4\n  node  2 " + repeated("\u2588", 37) + "\u258c" +
                spaces(12) + "     3\n    2 calls today\n");
}

TEST(PublicationList, TheViewerSaysWhyAnEntryCannotBeRendered) {
  TempDir board;
  writeListedBoard(board, {"compact.layout gif X.GIF", "", "missing.layout ans X.ANS"});
  const struct {
    std::string entry;
    std::string err;
  } cases[] = {
      {"talvenor.pub:1",
       "talvenor-view: talvenor.pub line 1: unknown form gif (the forms are board, pipe, "
       "ctrl-a, ans, text, html, html-fragment, json, png)\n"},
      {"talvenor.pub:2", "talvenor-view: talvenor.pub line 2 holds no entry\n"},
      {"talvenor.pub:3", "talvenor-view: talvenor.pub line 3: cannot open missing.layout in " +
                             inDirectory("{dir}", board) + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const RunResult view = runView(board.path(), {"--entry", c.entry, "MORVELT.TMP"});
    EXPECT_EQ(view.exitStatus, 1) << c.entry;
    EXPECT_EQ(view.err, c.err) << c.entry;
    EXPECT_EQ(view.out, "") << c.entry;
  }
}

// A board with a list and its twin without one, run the same: the twin's
// files and console are the board's, and each faulty entry is one warning
// line in the list's order, while the good ones are published.
TEST(PublicationList, FaultyEntriesAreOneWarningEachAndChangeNothingElse) {
  TempDir listed;
  TempDir plain;
  std::vector<std::string> list = {
      "compact.layout ans GOOD.ANS",  "missing.layout ans MISSING.ANS",
      "compact.layout gif X.GIF",     "compact.layout text nowhere/x.txt",
      "compact.layout text GOOD.ANS", "- ans MORVELT.TMP",
      "- ans LASTCALL.BBS",           "broken.layout ans BROKEN.ANS",
      "compact.layout text www",      "- html www/index.html",
  };
  writeListedBoard(listed, list);
  writeFile(listed / "broken.layout", "[before]\nTop {calls:>4\n[row]\n{name}\n[after]\n");
  copyExampleBoard(plain);
  const RunResult withList = runBinary(listed.path(), {"talvenor.cfg"});
  const RunResult without = runBinary(plain.path(), {"talvenor.cfg"});
  EXPECT_EQ(withList.exitStatus, 0);
  EXPECT_EQ(withList.out, without.out);
  const std::string dir = inDirectory("{dir}", listed);
  EXPECT_EQ(withList.err,
            "talvenor: warning: talvenor.pub line 2: cannot open missing.layout in " + dir +
                ": No such file or directory\n"
                "talvenor: warning: talvenor.pub line 3: unknown form gif (the forms are board, "
                "pipe, ctrl-a, ans, text, html, html-fragment, json, png)\n"
                "talvenor: warning: talvenor.pub line 4: the directory nowhere of nowhere/x.txt "
                "does not exist; create it or publish elsewhere\n"
                "talvenor: warning: talvenor.pub line 5: GOOD.ANS is also the destination of "
                "talvenor.pub line 1; give each entry a file of its own\n"
                "talvenor: warning: talvenor.pub line 6: MORVELT.TMP is the history; publish "
                "under another name\n"
                "talvenor: warning: talvenor.pub line 7: LASTCALL.BBS is the bulletin; publish "
                "under another name\n"
                "talvenor: warning: talvenor.pub line 8: broken.layout line 2 column 5: a field "
                "without its closing }\n"
                "talvenor: warning: talvenor.pub line 9: www was not published: cannot replace "
                "www: it is a directory, not a regular file\n");
  for (const char* name : {"count.dat", "MORVELT.TMP", "LASTCALL.BBS"}) {
    EXPECT_EQ(readFile(listed / name), readFile(plain / name)) << name;
  }
  EXPECT_TRUE(exists(listed / "GOOD.ANS"));
  EXPECT_TRUE(exists(listed / "www/index.html"));
  std::vector<std::string> names = namesIn(listed.path());
  const std::vector<std::string> expected = {"CALLERS.LOG",
                                             "GOOD.ANS",
                                             "LASTCALL.BBS",
                                             "MORVELT.LCK",
                                             "MORVELT.POS",
                                             "MORVELT.TMP",
                                             "block-art.layout",
                                             "broken.layout",
                                             "compact.layout",
                                             "count.dat",
                                             "talvenor.cfg",
                                             "talvenor.pub",
                                             "www"};
  EXPECT_EQ(names, expected);
}

#ifndef _WIN32
// A board without the list makes the system calls it always made, and one
// look for the list, which finds none.
TEST(PublicationList, ABoardWithoutOneLooksForItOnce) {
  const std::string strace = "/usr/bin/strace";
  if (!exists(strace)) GTEST_SKIP() << "needs strace to read the run";
  TempDir board;
  copyExampleBoard(board);
  const RunResult run = runProgramAlone(strace, board.path(),
                                        {"-f", "-o", "trace.txt", TALVENOR_BINARY, "talvenor.cfg"},
                                        {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> looks;
  std::istringstream trace(readFile(board / "trace.txt"));
  for (std::string line; std::getline(trace, line);) {
    if (line.find(".pub") != std::string::npos) {
      looks.push_back(std::regex_replace(line, std::regex("^[0-9]+ +"), ""));
    }
  }
  ASSERT_EQ(looks.size(), 1u) << ::testing::PrintToString(looks);
  EXPECT_TRUE(looks[0].starts_with("openat(AT_FDCWD, \"talvenor.pub\", ")) << looks[0];
  EXPECT_TRUE(looks[0].ends_with("= -1 ENOENT (No such file or directory)")) << looks[0];
}

TEST(PublicationList, ADestinationDirectoryOthersMayWriteIsRefused) {
  TempDir board;
  writeListedBoard(board, {"- html www/index.html", "- text LAST.TXT"});
  ASSERT_EQ(::chmod((board / "www").c_str(), 0777), 0);
  const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "talvenor: warning: talvenor.pub line 1: cannot use www/index.html in " +
                inDirectory("{dir}", board) +
                ": www can be written by other accounts (mode 0777); publish into a directory "
                "that only the board's account may write\n");
  EXPECT_FALSE(exists(board / "www/index.html"));
  EXPECT_TRUE(exists(board / "LAST.TXT"));
}
#endif

}  // namespace
}  // namespace talvenor::testing
