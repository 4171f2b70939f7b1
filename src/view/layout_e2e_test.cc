// talvenor-view's layouts on a history made by real runs of talvenor: the
// bulletin's own layout against the bulletin, the example layouts whole,
// the choice of rows, the picture, and the faults that stop it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_image.h"
#include "view_support.h"

namespace talvenor::testing {
namespace {

// Gives the layout's full path in the source tree, since the viewer is run in another directory,
// where a bare name would be looked up.
std::string exampleLayout(const std::string& name) {
  return std::string(TALVENOR_SOURCE_DIR) + "/examples/layouts/" + name;
}

class LayoutOnExampleBoard : public ExampleBulletinTest {
 protected:
  // The viewer at the moment of the board's runs, so the footer's time and
  // the calls today are the bulletin's.
  static RunResult view(const std::vector<std::string>& args) {
    // The run works in the board's directory, so the tests name LASTCALL.BBS and MORVELT.TMP
    // without a path.
    return runViewAt(kRunClock, board().path(), args);
  }
};

TEST_F(LayoutOnExampleBoard, TheBulletinsLayoutGivesTheBulletinInEveryOutput) {
  for (const char* output :
       {"--ans", "--html", "--html-fragment", "--pipe", "--ctrl-a", "--text", "--color"}) {
    // The reference is the finished bulletin; the layout has to rebuild the same output from the
    // history alone.
    const RunResult bulletin = view({output, "LASTCALL.BBS"});
    const RunResult layout =
        view({"--layout", exampleLayout("bulletin.layout"), output, "MORVELT.TMP"});
    EXPECT_EQ(layout.exitStatus, 0) << output;
    EXPECT_EQ(layout.err, "") << output;
    EXPECT_EQ(visible(layout.out), visible(bulletin.out)) << output;
  }
}

TEST_F(LayoutOnExampleBoard, RowsNewestFirstHiddenAndCountedOff) {
  // Builds the whole expected screen around the given rows. The footer is the same in every case:
  // hiding or capping rows must not change the calls today.
  const auto lines = [](const std::vector<std::string>& rows) {
    std::string text = " Last callers of the board   12-22-2026\n";
    for (int i = 0; i < 39; ++i) text += "\u2500";
    text += "\n";
    for (const std::string& row : rows) text += row + "\n";
    for (int i = 0; i < 39; ++i) text += "\u2500";
    return text + "\n   4 calls today      as of 13:05:10\n";
  };
  // The name holds a letter beyond ASCII and "|42", which must come out as plain text and not as a
  // pipe colour code. His 00:04 stands above 13:02, so the rows are not sorted by time of day.
  const std::string jurgen = " 1 J\u00dcRGEN|42         K\u00d6LN, DE     00:04";
  // A hidden name matches in any letter case but only as a whole: "bob tanaka" hides BOB TANAKA,
  // while "JANE" leaves JANE Q ROE. The numbers are given after hiding, so she moves from 4 to 2.
  // With --rows 0 both rules and the footer remain.
  const struct {
    std::vector<std::string> options;
    std::string text;
  } cases[] = {
      {{},
       lines({jurgen, " 2 CARLA MENDES      PORTO, PT    13:02",
              " 3 BOB TANAKA        OSAKA, JP    12:40",
              " 4 JANE Q ROE        ELM CREEK, I 11:08"})},
      {{"--hide", "bob tanaka", "--hide", "Carla Mendes", "--hide", "JANE"},
       lines({jurgen, " 2 JANE Q ROE        ELM CREEK, I 11:08"})},
      {{"--hide", "BOB TANAKA", "--rows", "2"},
       lines({jurgen, " 2 CARLA MENDES      PORTO, PT    13:02"})},
      {{"--rows", "0"}, lines({})},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--layout", exampleLayout("compact.layout"), "--text"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("MORVELT.TMP");
    const RunResult run = view(args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(visible(run.out), visible(c.text)) << ::testing::PrintToString(c.options);
  }
}

TEST_F(LayoutOnExampleBoard, TheBlockArtLayoutKeepsItsGlyphs) {
  const RunResult run =
      view({"--layout", exampleLayout("block-art.layout"), "--ans", "MORVELT.TMP"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The raw bytes are compared here, without visible(), so each glyph has to be its single CP437
  // byte.
  const std::vector<std::string> lines = splitLines(run.out);
  // Stops the test before lines[2] is read from an output that is too short.
  ASSERT_GT(lines.size(), 3u);
  // The first line also sets the start colour, clears the screen and homes the cursor. Its lower
  // half blocks (0xDC) and the upper half blocks (0xDF) of lines[2] then frame the line between
  // them in blue.
  EXPECT_EQ(lines[0],
            "\x1b[0;1;37;40m\x1b[2J\x1b[1;1H\x1b[0;34;40m" + std::string(78, '\xdc') + "\x1b[0m");
  EXPECT_EQ(lines[2], "\x1b[0;34;40m" + std::string(78, '\xdf') + "\x1b[0m");
}

TEST_F(LayoutOnExampleBoard, ThePictureShowsTheRowsInThePalette) {
#ifndef TALVENOR_HAVE_PNG
  GTEST_SKIP() << "this build has no --png (no libansilove)";
#else
  TempDir out;
  // The picture must replace a file that is already there. The directory is separate from the
  // board's, so the listing below would also show a temporary file left beside it.
  writeFile(out / "lastcall.png", "an old picture");
  const RunResult run = view({"--layout", exampleLayout("bulletin.layout"), "--png", "-o",
                              out / "lastcall.png", "MORVELT.TMP"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{"lastcall.png"});
  const PngImage image = PngImage::decode(readFile(out / "lastcall.png"));
  EXPECT_EQ(image.width(), 640);  // 80 columns of 8 pixels
  // Thirteen text lines of 16 pixels make 208.
  EXPECT_EQ(image.height(), 16 * 13);
  const Rgb cyan{0x00, 0xAA, 0xAA};
  const Rgb yellow{0xFF, 0xFF, 0x55};
  const auto count = [&](int line, int firstColumn, int lastColumn, const Rgb& colour) {
    int n = 0;
    for (int y = (line - 1) * 16; y < line * 16; ++y) {
      for (int x = (firstColumn - 1) * 8; x < lastColumn * 8; ++x) {
        const Rgb p = image.at(x, y);
        n += p.r == colour.r && p.g == colour.g && p.b == colour.b;
      }
    }
    return n;
  };
  // Lines 7 to 10 are the four rows, on cyan to their 77th column; the
  // node's digit in column 2 is yellow. The separators above and below are
  // not cyan.
  for (int line = 7; line <= 10; ++line) {
    // The glyphs cover part of the background, so more than half is asked for: over 4928 of 9856
    // pixels.
    EXPECT_GT(count(line, 1, 77, cyan), 77 * 8 * 16 / 2) << "line " << line;
    EXPECT_GT(count(line, 2, 2, yellow), 4) << "line " << line;
  }
  EXPECT_EQ(count(6, 1, 80, cyan), 0);
  EXPECT_EQ(count(11, 1, 80, cyan), 0);
#endif
}

TEST_F(LayoutOnExampleBoard, TheCallsTodayFromCountDatOrTheFileGiven) {
  TempDir dir;
  // The history is copied to a directory of its own, where count.dat can hold a number the example
  // board does not give.
  writeFile(dir / "MORVELT.TMP", readFile(board() / "MORVELT.TMP"));
  // The date is the day of the run clock, so the 9 counts, with the spaces around it ignored.
  writeFile(dir / "count.dat", "12-22-2026\r\n 9 \r\n");
  writeFile(dir / "other.dat", "12-21-2026\r\n 3 \r\n");
  // The [row] part is empty, so the history's callers print nothing and the output is the count
  // alone.
  writeFile(dir / "calls.layout", "[before]\n{calls}\n[row]\n[after]\n");
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--layout", "calls.layout", "--text", "MORVELT.TMP"}, "9\n"},
      // A count of another day: none yet today.
      {{"--layout", "calls.layout", "--count", "other.dat", "--text", "MORVELT.TMP"}, "0\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = runViewAt(kRunClock, dir.path(), c.args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(LayoutFailures, OneLineExitStatusOneAndNoOutputTouched) {
  const std::string history =
      "\"BOB\",\"2400\",\" 1\",\"12-22-26\",5,\"N\",0,0,0,\"OSAKA\",\"12:40\"\r\n";
  const struct {
    const char* what;
    std::string layout;
    std::string history;
    std::vector<std::string> extra;
    std::string err;
  } cases[] = {
      {"an unknown field",
       "[before]\n[row]\n  {nmae}\n[after]\n",
       history,
       {},
       "talvenor-view: my.layout line 3 column 3: unknown field \"nmae\" (the fields are name, "
       "speed, node, date, minutes, status, uploads, downloads, messages, city, time, row, "
       "date_colour, calls, render_date, render_time, calls_yesterday, calls_week, calls_month, "
       "calls_total, callers_total, first_call_date, first_call_time, first_call_name, "
       "first_date, first_time, hour, day, bar)\n"},
      {"a bad format spec",
       "[before]\n[row]\n{name:>x}\n[after]\n",
       history,
       {},
       "talvenor-view: my.layout line 3 column 1: bad format spec \">x\" for \"name\": invalid "
       "type specifier\n"},
      {"a part missing",
       "[before]\n[row]\n{name}\n",
       history,
       {},
       "talvenor-view: my.layout line 4 column 1: the layout has no [after] part\n"},
      {"a layout over its size",
       std::string(70000, 'x'),
       history,
       {},
       "talvenor-view: my.layout line 1 column 65537: the layout is over 65536 bytes, the most it "
       "may be\n"},
      {"a history line that cannot be read",
       "[before]\n[row]\n{name}\n[after]\n",
       history + "\"ANN\",\"2400\",\" 1\",\"12-22-26\",1E99,\"N\",0,0,0,\"OSAKA\",\"12:40\"\r\n" +
           history,
       {},
       "talvenor-view: MORVELT.TMP line 2 is not a history record: "},
      {"no count.dat for the calls today",
       "[before]\n{calls}\n[row]\n[after]\n",
       history,
       {},
       "talvenor-view: cannot open count.dat"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "my.layout", c.layout);
    writeFile(dir / "MORVELT.TMP", c.history);
    writeFile(dir / "out.html", "the page as it was");
    // Taken with out.html already in place, so the comparison at the end catches both a changed
    // page and a file left behind.
    const auto before = snapshot(dir.path());
    std::vector<std::string> args = {"--layout", "my.layout", "--html", "-o", "out.html"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("MORVELT.TMP");
    const RunResult run = runViewAt(kRunClock, dir.path(), args);
    EXPECT_EQ(run.exitStatus, 1) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.what << ": " << run.err;
    // The first newline must be the last byte, so the message is one whole line. An empty message
    // would also satisfy this, and it is the prefix check that rules it out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.what << ": " << run.err;
    EXPECT_EQ(snapshot(dir.path()), before) << c.what;
  }
}

TEST(LayoutFailures, CommandLinesItDoesNotTake) {
  TempDir dir;
  // No MORVELT.TMP is written: these command lines are refused without the history being there.
  writeFile(dir / "my.layout", "[before]\n[row]\n[after]\n");
  const struct {
    std::vector<std::string> args;
    const char* firstLine;
  } cases[] = {
      {{"--hide", "SYSOP", "LASTCALL.BBS"},
       "talvenor-view: --hide, --rows, --count and --log go with --layout\n"},
      {{"--layout", "my.layout", "--rows", "-1", "MORVELT.TMP"},
       "talvenor-view: --rows needs a number of rows, 0 or more (not -1)\n"},
      {{"--layout", "my.layout", "--json", "MORVELT.TMP"},
       "talvenor-view: --layout makes a bulletin, which --json does not take\n"},
      {{"MORVELT.TMP", "--layout"}, "talvenor-view: --layout needs a value\n"},
      {{"--layout", "my.layout", "--ans", "-o", "./my.layout", "MORVELT.TMP"},
       "talvenor-view: -o ./my.layout names the layout file\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = runView(dir.path(), c.args);
    // A command line that is not taken exits with 2, where a failing layout or input file exits
    // with 1.
    EXPECT_EQ(run.exitStatus, 2);
    // Only the first line is compared, so more text may follow it. Without a newline, npos + 1
    // wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.firstLine);
  }
}

}  // namespace
}  // namespace talvenor::testing

namespace talvenor::testing {
namespace {

// The statistics of a caller log, gathered by the run's own scan.
TEST(LayoutStatistics, TheLogsStatisticsThroughALayout) {
  TempDir dir;
  // Node 1 has 10 + 5 minutes and node 2 has 20. ANN's name carries a colour code, an escape
  // sequence and a pipe, to show what becomes of such bytes from a log.
  writeFile(dir / "CALLERS.LOG",
            "  Caller Number 1\r\n"
            "12-21-26  09:15  (1) BOB TANAKA (2400) (X) OSAKA\r\n"
            "  Minutes on line:   10\r\n"
            "  Caller Number 2\r\n"
            "12-22-26  10:30  (2) ANN @X1F\x1b[2J| (2400) (X) PORTO\r\n"
            "  (D) A.ZIP\r\n"
            "  Minutes on line:   20\r\n"
            "  Caller Number 3\r\n"
            "12-22-26  11:45  (1) BOB TANAKA (2400) (X) OSAKA\r\n"
            "  Minutes on line:    5\r\n");
  // An empty history is enough, and no count.dat is needed: {calls} inside a statistics part is
  // the number of that part's own row.
  writeFile(dir / "MORVELT.TMP", "");
  writeFile(dir / "top.layout",
            "[Before]\n"
            "Top callers today\n"
            "[TOP calls today 3]\n"
            "{row}. {name:<12.12} {calls:>2} {minutes:>3}\n"
            "[text]\n"
            "Minutes per node this week\n"
            "[nodes week minutes]\n"
            "{node:>2} {bar:8}|{minutes}\n"
            "[days 2]\n"
            "{day:%d.%m.} {bar:4}|{calls}\n"
            "[after]\n"
            "{calls_total} calls, {calls_yesterday} yesterday, {callers_total} callers since "
            "{first_call_date:%d.%m.%Y}\n");
  const RunResult run =
      runViewAt(kRunClock, dir.path(),
                {"--layout", "top.layout", "--log", "CALLERS.LOG", "--text", "MORVELT.TMP"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
  // BOB has 1 call, as yesterday's is not counted, and ANN's 20 minutes do not lift her above him.
  // In her name @ and the escape byte become ?, and the cut at 12 characters drops the pipe. Bars
  // scale to the largest value: 15 of 20 minutes fills 6 of 8 cells. The layout's | before 15 or
  // 20 would read as a pipe code, so the first digit becomes ?; a single digit stays.
  EXPECT_EQ(visible(run.out), visible("Top callers today\n"
                                      "1. BOB TANAKA    1   5\n"
                                      "2. ANN ?X1F?[2J  1  20\n"
                                      "Minutes per node this week\n"
                                      " 1 \u2588\u2588\u2588\u2588\u2588\u2588  |?5\n"
                                      " 2 \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588|?0\n"
                                      "21.12. \u2588\u2588  |1\n"
                                      "22.12. \u2588\u2588\u2588\u2588|2\n"
                                      "3 calls, 1 yesterday, 2 callers since 21.12.2026\n"));
  // No log, no statistics; and the .ans form refuses a control byte of the
  // layout's own at once.
  const RunResult noLog =
      runViewAt(kRunClock, dir.path(), {"--layout", "top.layout", "--text", "MORVELT.TMP"});
  EXPECT_EQ(noLog.err,
            "talvenor-view: top.layout: the layout shows statistics of the caller log: give it "
            "with --log FILE\n");
  writeFile(dir / "bell.layout", "[before]\nring\x07\n[row]\n[after]\n");
  // A control byte from the log was replaced by ?, but one written in the layout itself stops the
  // run. "ring" fills columns 1 to 4, so the bell is at column 5.
  const RunResult bell =
      runViewAt(kRunClock, dir.path(), {"--layout", "bell.layout", "--ans", "MORVELT.TMP"});
  EXPECT_EQ(bell.err,
            "talvenor-view: bell.layout line 2 column 5: the byte 7 is a control that a .ans "
            "file would act on, not show\n");
  EXPECT_EQ(bell.exitStatus, 1);
}

}  // namespace
}  // namespace talvenor::testing
