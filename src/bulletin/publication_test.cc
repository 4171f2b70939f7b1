/*
 * Tests of the publication list from its text to the files it produces. List lines are parsed and
 * compared as one string each, faults beside good entries, so that order and line numbers are
 * checked along with the fields. The readiness checks run on real files and directories in a
 * temporary board, and their faults are collected through the warning sink. The publishing test
 * needs each layout loaded before it publishes. It then compares the written files with the same
 * output made whole in memory by the plain rendering functions.
 */
#include "bulletin/publication.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "bulletin/board_code_output.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/html_output.h"
#include "bulletin/plain_output.h"
#include "test_support.h"

namespace talvenor::bulletin {
namespace {

// An entry as one line: its fields, or its fault.
std::string described(const PublicationEntry& entry) {
  // A fault stands in for the fields, so a refused line can never look like a good entry in the
  // compared list.
  if (!entry.fault.empty()) return entry.place + ": " + entry.fault;
  return entry.place + ": [" + entry.layoutPath + "] " + std::string(outputFormName(entry.form)) +
         " [" + entry.destination + "] refresh " + std::to_string(entry.refreshSeconds) + " rows " +
         std::to_string(entry.maxRows);
}

TEST(PublicationList, ReadsEachEntryAndNamesEachLineThatIsNone) {
  const std::string list =
      "\xEF\xBB\xBF# what each run publishes\r\n"
      "\r\n"
      "top.layout ans TOP.ANS\r\n"
      "  - html \"/srv/www/last callers.html\" refresh=60\n"
      "-\tjson\twww/calls.json\n"
      "top.layout text top.txt rows=5\n"
      "top.layout board\n"
      "top.layout gif top.gif\n"
      "top.layout html top.html refresh=0\n"
      "top.layout html top.html refresh=86400\n"
      "top.layout ans top.ans refresh=60\n"
      "top.layout text top.txt rows=-1\n"
      "top.layout text top.txt colour=yes\n"
      "top.layout json top.json\n"
      "- text top.txt rows=3\n"
      "top.layout ans \"TOP.ANS\n"
      "   # an indented comment\n"
      "last.layout pipe LAST.PIP";
  std::vector<std::string> lines;
  for (const PublicationEntry& entry : readPublicationList(list, "talvenor.pub")) {
    lines.push_back(described(entry));
  }
  // The message is written out by hand, so a form added, renamed or moved in the list of forms has
  // to be changed here too. It names png whether or not the build can write one.
  const std::string forms =
      " (the forms are board, pipe, ctrl-a, ans, text, html, html-fragment, json, png)";
  const std::vector<std::string> expected = {
      "talvenor.pub line 3: [top.layout] ans [TOP.ANS] refresh 0 rows -1",
      "talvenor.pub line 4: [-] html [/srv/www/last callers.html] refresh 60 rows -1",
      "talvenor.pub line 5: [-] json [www/calls.json] refresh 0 rows -1",
      "talvenor.pub line 6: [top.layout] text [top.txt] refresh 0 rows 5",
      "talvenor.pub line 7: an entry is LAYOUT FORM DESTINATION [refresh=SECONDS] [rows=N]",
      "talvenor.pub line 8: unknown form gif" + forms,
      "talvenor.pub line 9: refresh=0: refresh= takes a whole number of seconds from 1 to 86399",
      "talvenor.pub line 10: refresh=86400: refresh= takes a whole number of seconds from 1 to "
      "86399",
      "talvenor.pub line 11: refresh= goes with the html form only (a page of its own)",
      "talvenor.pub line 12: rows=-1: rows= takes a whole number of rows from 0 to 32767",
      "talvenor.pub line 13: unknown option colour=yes (an entry is LAYOUT FORM DESTINATION "
      "[refresh=SECONDS] [rows=N])",
      "talvenor.pub line 14: json writes the history, not a layout: give - as its layout",
      "talvenor.pub line 15: rows= goes with a layout, not with - (the bulletin keeps its own "
      "rows)",
      "talvenor.pub line 16: a double quote at column 16 is never closed",
      "talvenor.pub line 18: [last.layout] pipe [LAST.PIP] refresh 0 rows -1",
  };
  EXPECT_EQ(lines, expected);
}

TEST(PublicationList, LivesBesideTheConfigurationUnderItsStem) {
  // The odd cases fix what counts as an extension: a dot in a directory's name does not, nor does
  // the one that starts ".talvenor", so both gain ".pub". The capitals of the list follow the
  // extension alone: "NODE2.2" has no letters there and "Cfg" is mixed, so both get a small "pub".
  const struct {
    const char* config;
    const char* list;
  } cases[] = {
      {"talvenor.cfg", "talvenor.pub"},
      {"TALVENOR.CFG", "TALVENOR.PUB"},
      {"/bbs/node1/Node1.Cfg", "/bbs/node1/Node1.pub"},
      {"/bbs/node.d/talvenor", "/bbs/node.d/talvenor.pub"},
      {"/bbs/.talvenor", "/bbs/.talvenor.pub"},
      {"NODE2.2", "NODE2.pub"},
      {"a.b.CFG", "a.b.PUB"},
  };
  for (const auto& c : cases) EXPECT_EQ(publicationListPath(c.config), c.list) << c.config;
}

TEST(PublicationList, AWebPageThatRefreshesItselfHasOneLineMore) {
  const std::vector<BulletinPiece> pieces = readBulletinCodes("@X0FTop\r\n");
  const std::string plain = htmlPage(pieces);
  const std::string refreshing = boardCodesInForm("@X0FTop\r\n", OutputForm::kHtml, 90);
  const std::string line = "<meta http-equiv=\"refresh\" content=\"90\">\n";
  // Everything but the added line must stay as it was, so the expected page is the plain one split
  // just before its title. The position is asserted first because substr throws when given npos.
  const std::size_t at = plain.find("<title>");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(refreshing, plain.substr(0, at) + line + plain.substr(at));
  EXPECT_EQ(boardCodesInForm("@X0FTop\r\n", OutputForm::kHtml), plain);
  EXPECT_EQ(boardCodesInForm("@X0FTop\r\n", OutputForm::kBoard), "@X0FTop\r\n");
}

// A run's entry whose output is larger than what is held is made twice and
// written as it goes the second time: its file must hold, byte for byte,
// what the output made whole in memory holds.
TEST(PublishedEntries, AnOutputLargerThanWhatIsHeldIsTheWholeOutput) {
  testing::TempDir board;
  // About 20 MB of board codes: a clear after the first 1 MB, so that the
  // shown page is found by the survey, a run of one colour longer than a
  // run held, and a shown page of more than 16 MB of text.
  std::string bulletin;
  // Each line changes colour twice and holds characters that HTML must escape, and the running
  // number keeps the lines from being alike.
  for (int line = 0; bulletin.size() < 1'000'000; ++line) {
    bulletin += "@X1E" + std::to_string(line) + " @X4F\xdb\xdb JANE <b> & |01 \r\n";
  }
  bulletin += "@CLS@@X1FTitle line\r\n@X2E" + std::string(1'500'000, '\xb1') + "\r\n";
  // Each of these lines is 206 bytes, 200 of them visible. Filling from about 2.5 to 20 million
  // bytes takes some 85,000 lines, or 17 million visible bytes, which alone passes the 16,777,216
  // of kHeldBytes even once the colour codes are gone.
  const std::string shownLine = "@X07" + std::string(200, 's') + "\r\n";
  while (bulletin.size() < 20'000'000) bulletin += shownLine;
  std::string history;
  // The long city makes the layout's output large: 60,000 rows of over 300 bytes come to more than
  // 18 million bytes, again past what is held.
  const std::string city(300, 'C');
  for (int call = 0; call < 60'000; ++call) {
    history += "\"CALLER " + std::to_string(call) +
               "\",\"2400\",\" 1\",\"12-21-26\",5,\"N\",0,0,0,\"" + city + "\",\"21:07\"\r\n";
  }
  // A page whose banner is longer than a title held, of many colours, its
  // blanks around it left out of the title.
  std::string banner = "@CLS@@X1F  \0 ";
  // The colour alternates at every step, so the title has to be gathered across many short pieces
  // instead of one long one.
  for (int run = 0; banner.size() < 2'000'000; ++run) {
    banner += (run % 2 == 0 ? "@X1E" : "@X4F") + std::string("JANE <b> & \xdb ");
  }
  // The banner opens with a clear of its own, so the 20 MB before it drop out of the shown page.
  // What is left is the banner of about 2 MB and some 10 MB of lines.
  std::string longTitled = bulletin + banner + " \r\n";
  while (longTitled.size() < bulletin.size() + 12'000'000) longTitled += shownLine;
  testing::writeFile(board / "rows.layout",
                     "[width 1000]\n[before]\nRows\n[row]\n{name} {city}\n[after]\nend\n");
  // The order matters below: entries 0 to 3 are published from the first bulletin, entry 3 is the
  // one with a layout, and entry 4 is published from the long-titled bulletin.
  std::vector<PublicationEntry> entries = readPublicationList(
      "- html " + (board / "page.html") + " refresh=30\n- text " + (board / "page.txt") +
          "\n- board " + (board / "page.bbs") + "\n" + (board / "rows.layout") + " pipe " +
          (board / "rows.pip") + "\n" + "- html " + (board / "titled.html") + "\n",
      "talvenor.pub");
  // Publishing expects the layout to be in the entry already, and the comparison below
  // dereferences it. For the "-" entries there is nothing to read.
  for (PublicationEntry& entry : entries) loadLayout(entry);
  PublicationSources sources;
  sources.bulletin = bulletin;
  sources.history = history;
  sources.historyName = "MORVELT.TMP";
  std::vector<std::string> warned;
  const WarningSink warn = [&warned](const std::string& line) { warned.push_back(line); };
  // One set of sources serves a whole call, so the entry that needs the other bulletin is
  // published by a second call after the bulletin is swapped.
  publishEntries({entries.begin(), entries.begin() + 4}, sources, warn);
  sources.bulletin = longTitled;
  publishEntries({entries[4]}, sources, warn);
  // An entry that cannot be published only leaves a warning, so a failure shows its reason here
  // before the file comparisons report a difference.
  EXPECT_EQ(warned, std::vector<std::string>{});

  const std::vector<BulletinPiece> pieces = readBulletinCodes(bulletin);
  // The refresh of 30 must match the entry's own. An empty string from firstDifference means
  // equal; comparing the texts directly would print megabytes on a mismatch.
  EXPECT_EQ(testing::firstDifference(testing::readFile(board / "page.html"), htmlPage(pieces, 30)),
            "");
  const std::string text = plainText(pieces);
  // Guards the test itself: with a smaller text the output would fit in memory, and the second,
  // written pass would go untested.
  ASSERT_GT(text.size(), ViewOutput::kHeldBytes);
  EXPECT_EQ(testing::firstDifference(testing::readFile(board / "page.txt"), text), "");
  // The board form is the bulletin byte for byte, including the part before the clear that the
  // shown page leaves out.
  EXPECT_EQ(testing::firstDifference(testing::readFile(board / "page.bbs"), bulletin), "");
  EXPECT_EQ(testing::firstDifference(testing::readFile(board / "titled.html"),
                                     htmlPage(readBulletinCodes(longTitled))),
            "");
  LayoutFacts facts;
  // No hidden names and -1 for every row, as the published entry has them; other values would give
  // a different text.
  facts.rows = layoutRows(history, "MORVELT.TMP", {}, -1);
  const std::string rows = renderLayout(*entries[3].layout, facts);
  ASSERT_GT(rows.size(), ViewOutput::kHeldBytes);
  EXPECT_EQ(testing::firstDifference(testing::readFile(board / "rows.pip"),
                                     pipeCodes(readBulletinCodes(rows))),
            "");
}

// The checks a run makes of each entry before the scan, on a board of
// real files.
class ReadyEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(board_ / "top.layout", "[before]\n[row]\n{name}\n[after]\n");
    testing::writeFile(board_ / "bad.layout", "[before]\n[row]\n{name} {nmae}\n[after]\n");
    // Only the history exists on disk. The bulletin is never created, so a kept file must be
    // recognised by its path even when there is no file yet.
    testing::writeFile(board_ / "MORVELT.TMP", "");
    std::filesystem::create_directory(board_ / "www");
  }

  // The faults told, one line each, and the destinations ready.
  std::vector<std::string> check(const std::string& list) {
    std::vector<std::string> told;
    const std::vector<PublicationEntry> ready = readyEntries(
        readPublicationList(list, "talvenor.pub"),
        {{board_ / "MORVELT.TMP", "the history"}, {board_ / "LASTCALL.BBS", "the bulletin"}},
        [&told](const std::string& line) { told.push_back(line); });
    // Added after the faults, so the result lists every fault first and then the ready
    // destinations, whatever their order in the list.
    for (const PublicationEntry& entry : ready) told.push_back("ready " + entry.destination);
    return told;
  }

  std::string in(const std::string& name) const { return board_ / name; }

  // Each test gets a new fixture and so a board of its own; a mode changed in one test does not
  // reach another.
  testing::TempDir board_;
};

TEST_F(ReadyEntries, EachFaultIsOneLineNamingTheEntryAndTheRestAreReady) {
  const std::string list =
      in("top.layout") + " ans " + in("TOP.ANS") + "\n" + in("missing.layout") + " ans " +
      in("MISSING.ANS") + "\n" + in("bad.layout") + " ans " + in("BAD.ANS") + "\n" +
      in("top.layout") + " text " + in("nowhere/top.txt") + "\n" + in("top.layout") + " text " +
      in("top.layout/x") + "\n" + in("top.layout") + " text " + in("TOP.ANS") + "\n" +
      in("top.layout") + " text " + in("www/../TOP.ANS") + "\n" + in("top.layout") + " text " +
      in("MORVELT.TMP") + "\n" + "- ans " + in("LASTCALL.BBS") + "\n" + in("top.layout") +
      " text " + in("top.layout") + "\n" + "- html " + in("www/index.html") + "\n";
  const std::vector<std::string> expected = {
      "talvenor.pub line 2: cannot open " + in("missing.layout") + ": No such file or directory",
      "talvenor.pub line 3: " + in("bad.layout") +
          " line 3 column 8: unknown field \"nmae\" (the fields are name, speed, node, date, "
          "minutes, status, uploads, downloads, messages, city, time, row, date_colour, calls, "
          "render_date, render_time, calls_yesterday, calls_week, calls_month, calls_total, "
          "callers_total, first_call_date, first_call_time, first_call_name, first_date, "
          "first_time, hour, day, bar)",
      "talvenor.pub line 4: the directory " + in("nowhere") + " of " + in("nowhere/top.txt") +
          " does not exist; create it or publish elsewhere",
      "talvenor.pub line 5: " + in("top.layout") + " of " + in("top.layout/x") +
          " is no directory; publish elsewhere",
      "talvenor.pub line 6: " + in("TOP.ANS") +
          " is also the destination of talvenor.pub line 1; give each entry a file of its own",
      "talvenor.pub line 7: " + in("www/../TOP.ANS") +
          " is also the destination of talvenor.pub line 1; give each entry a file of its own",
      "talvenor.pub line 8: " + in("MORVELT.TMP") + " is the history; publish under another name",
      "talvenor.pub line 9: " + in("LASTCALL.BBS") + " is the bulletin; publish under another name",
      "talvenor.pub line 10: " + in("top.layout") +
          " is the layout of talvenor.pub line 1; publish under another name",
      "ready " + in("TOP.ANS"),
      "ready " + in("www/index.html"),
  };
  EXPECT_EQ(check(list), expected);
}

#ifndef _WIN32
TEST_F(ReadyEntries, ADirectoryAnotherAccountMayWriteIsRefused) {
  // Set with chmod because a mode given at creation would be narrowed by the umask. It is
  // asserted, since the refusal below depends on it.
  ASSERT_EQ(::chmod(in("www").c_str(), 0777), 0);
  const std::vector<std::string> expected = {
      "talvenor.pub line 1: cannot use " + in("www/index.html") + ": " + in("www") +
      " can be written by other accounts (mode 0777); publish into a directory that only the "
      "board's account may write"};
  EXPECT_EQ(check("- html " + in("www/index.html") + "\n"), expected);
  // The sticky bit keeps other accounts from each other's files.
  ASSERT_EQ(::chmod(in("www").c_str(), 01777), 0);
  // The same entry as before with only the directory's mode changed, so nothing but the sticky bit
  // can account for its being ready.
  EXPECT_EQ(check("- html " + in("www/index.html") + "\n"),
            std::vector<std::string>{"ready " + in("www/index.html")});
}
#endif

}  // namespace
}  // namespace talvenor::bulletin
