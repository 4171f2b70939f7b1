#include "board/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::CapturedConsole;
using testing::visible;

// The console operations of a run over a log with one logon line.
void playRun(Console& console) {
  // This run never calls present(), so no waiting screen is replaced by a newer one and the
  // expectations can list all five titles.
  console.showPhase("READING.........", Colour::kLightBlue);
  console.showPhase("PROCESSING.........", Colour::kLightCyan);
  console.setColour(Colour::kLightGrey);
  console.writeLine("");
  console.writeLine("12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL");
  console.showPhase("ANALYZING........", Colour::kYellow);
  // The empty line comes before the colour change here but after it in the PROCESSING screen. The
  // expected bytes keep that order: the line feed stands before ESC[92m, yet after ESC[37m.
  console.writeLine("");
  console.setColour(Colour::kLightGreen);
  console.writeThenNextZone(" 1");
  console.writeLine("JANE Q ROE");
  console.showPhase("CREATING BULLETIN........", Colour::kBrown);
  console.showPhase("DONE......", Colour::kWhite);
}

TEST(Console, AwayFromATerminalWritesThePlainLinesOnly) {
  CapturedConsole out(false);
  playRun(out.console());
  // With colour off, setColour() emits nothing and never marks the colour as changed, so finishing
  // adds no ESC[39m either.
  EXPECT_EQ(visible(out.close()),
            visible("READING.........\n"
                    "PROCESSING.........\n"
                    "\n"
                    "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL\n"
                    "ANALYZING........\n"
                    "\n"
                    " 1            JANE Q ROE\n"
                    "CREATING BULLETIN........\n"
                    "DONE......\n"));
}

TEST(Console, OnATerminalClearsPlacesColoursAndRestoresTheColourAtTheEnd) {
  CapturedConsole out(true);
  playRun(out.console());
  EXPECT_EQ(visible(out.close()),
            visible("\x1b[2J\x1b[10;1H\x1b[94mREADING.........\n"
                    "\x1b[2J\x1b[10;1H\x1b[96mPROCESSING.........\n"
                    "\x1b[37m\n"
                    "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL\n"
                    "\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n"
                    "\n"
                    "\x1b[92m 1            JANE Q ROE\n"
                    "\x1b[2J\x1b[10;1H\x1b[33mCREATING BULLETIN........\n"
                    "\x1b[2J\x1b[10;1H\x1b[97mDONE......\n"
                    "\x1b[39m"));
}

// A PROCESSING screen as the scan presents it.
void presentScreen(Console& console, const std::string& line) {
  // On a terminal showPhase() marks where the new screen begins in the held output, and present()
  // drops what is held before that mark. The title must therefore come first and present() last.
  console.showPhase("PROCESSING.........", Colour::kLightCyan);
  console.setColour(Colour::kLightGrey);
  console.writeLine("");
  console.writeLine(line);
  console.present();
}

// The bytes of one presentScreen() on a full terminal. There is no ESC[39m at the end, because the
// default colour comes back only in finish(), not after each screen.
std::string drawnScreen(const std::string& line) {
  return "\x1b[2J\x1b[10;1H\x1b[96mPROCESSING.........\n\x1b[37m\n" + line + "\n";
}

// Why: on a terminal a screen per logon line costs a write each, faster
// than anyone can read; at most 30 a second are drawn there, and the last
// one before the next stage always is.
TEST(Console, OnATerminalScreensComeAtMostThirtyASecondAndTheLastIsDrawn) {
  CapturedConsole out(true);
  Console& console = out.console();
  std::chrono::steady_clock::time_point now{};
  // The clock reads `now` by reference, so at() sets the time of a screen just by assigning to it
  // before presenting.
  console.setTicks([&now] { return now; });
  const auto at = [&](int milliseconds, const std::string& line) {
    now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(milliseconds));
    presentScreen(console, line);
  };
  at(1000, "first");
  EXPECT_EQ(visible(out.sent()), visible(drawnScreen("first")));
  // One thirtieth of a second is about 33.3 ms. The screens at 1010 and 1020 come 10 and 20 ms
  // after the one drawn at 1000, so both wait and the second replaces the first.
  at(1010, "too soon");
  at(1020, "too soon as well");
  EXPECT_EQ(visible(out.sent()), visible(drawnScreen("first")));
  // 34 ms after the last drawn screen the interval has passed, so this one goes out and the
  // waiting one is dropped. The next, only 6 ms later, has to wait again.
  at(1034, "due");
  at(1040, "last");
  // showPhase() only moves the mark of the newest screen; it erases nothing. flush() then hands
  // out all that is held, so the waiting "last" goes out ahead of the new title.
  console.showPhase("ANALYZING........", Colour::kYellow);
  console.flush();
  EXPECT_EQ(visible(out.close()),
            visible(drawnScreen("first") + drawnScreen("due") + drawnScreen("last") +
                    "\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n\x1b[39m"));
}

// Why: the screen of a logon line is put together in one step away from a
// terminal; it must give the very bytes of the operations it stands for,
// on every kind of stream, a caller-log line with an LF in it included.
TEST(Console, PhaseWithALineGivesTheBytesOfItsOperations) {
  // Only the first stream takes the one-step path of writePlainLines(). The others, a terminal
  // without any sequence among them, go through the single operations inside showPhaseWithLine().
  const ConsoleStream kStreams[] = {ConsoleStream{},
                                    ConsoleStream::fullTerminal(),
                                    {true, false, false, false},
                                    {true, false, true, true}};
  for (const ConsoleStream& stream : kStreams) {
    for (const std::string line : {"12-22-26  11:08  (1) JANE", "", "a\nb", "\x1b[2J"}) {
      std::string byOperations;
      std::string inOneStep;
      {
        // The inner scope matters: the destructor finishes the console, and only then has the held
        // output reached the string that is compared below.
        Console console(stream, [&](std::string_view bytes) { byOperations += bytes; });
        console.showPhase("PROCESSING.........", Colour::kLightCyan);
        console.setColour(Colour::kLightGrey);
        console.writeLine("");
        console.writeLine(line);
        // Checks the column as well as the bytes. Both ways must leave it at 0, so that "x" is
        // padded with 13 spaces; a column left over from the line would change the padding.
        console.writeThenNextZone("x");
        console.writeLine("y");
      }
      {
        Console console(stream, [&](std::string_view bytes) { inOneStep += bytes; });
        console.showPhaseWithLine("PROCESSING.........", Colour::kLightCyan, Colour::kLightGrey,
                                  line);
        console.writeThenNextZone("x");
        console.writeLine("y");
      }
      EXPECT_EQ(visible(inOneStep), visible(byOperations))
          << visible(line) << " terminal " << stream.terminal << " cursor " << stream.cursor;
    }
  }
}

TEST(Console, AwayFromATerminalEveryScreenGoesOutWhateverTheirPace) {
  CapturedConsole out(false);
  // A clock that stands still would keep the second and third screens waiting on a terminal. Here
  // present() does nothing, so all three stay in the held output.
  out.console().setTicks([] { return std::chrono::steady_clock::time_point{}; });
  for (const char* line : {"one", "two", "three"}) presentScreen(out.console(), line);
  EXPECT_EQ(visible(out.close()), visible("PROCESSING.........\n\none\n"
                                          "PROCESSING.........\n\ntwo\n"
                                          "PROCESSING.........\n\nthree\n"));
}

TEST(Console, MapsEveryPaletteColourToItsForegroundCode) {
  // The palette and ANSI order their colours differently: blue is 1 in the palette but 34 in ANSI,
  // red is 4 but 31. The palette's numbers 8 to 15 take the bright codes 90 to 97.
  static const struct {
    Colour colour;
    const char* expected;
  } kCases[] = {
      {Colour::kBlack, "\x1b[30m"},      {Colour::kBlue, "\x1b[34m"},
      {Colour::kGreen, "\x1b[32m"},      {Colour::kCyan, "\x1b[36m"},
      {Colour::kRed, "\x1b[31m"},        {Colour::kMagenta, "\x1b[35m"},
      {Colour::kBrown, "\x1b[33m"},      {Colour::kLightGrey, "\x1b[37m"},
      {Colour::kDarkGrey, "\x1b[90m"},   {Colour::kLightBlue, "\x1b[94m"},
      {Colour::kLightGreen, "\x1b[92m"}, {Colour::kLightCyan, "\x1b[96m"},
      {Colour::kLightRed, "\x1b[91m"},   {Colour::kLightMagenta, "\x1b[95m"},
      {Colour::kYellow, "\x1b[93m"},     {Colour::kWhite, "\x1b[97m"},
  };
  for (const auto& c : kCases) {
    const int number = static_cast<int>(c.colour);
    CapturedConsole out(true);
    out.console().setColour(c.colour);
    // flush() hands out the colour sequence without restoring the default, so sent() shows the
    // code alone and close() shows it with ESC[39m added.
    out.console().flush();
    EXPECT_EQ(visible(out.sent()), visible(c.expected)) << number;
    EXPECT_EQ(visible(out.close()), visible(std::string(c.expected) + "\x1b[39m")) << number;
  }
}

TEST(Console, RestoresTheColourOnceAndOnlyAfterAChange) {
  {
    CapturedConsole out(true);
    out.console().writeLine("PLAIN");
    EXPECT_EQ(visible(out.close()), visible("PLAIN\n"));
  }
  {
    CapturedConsole out(true);
    out.console().setColour(Colour::kLightRed);
    // The first finish() clears the mark of a changed colour, so the second one, and the end of
    // the console, add no further ESC[39m.
    out.console().finish();
    out.console().finish();
    EXPECT_EQ(visible(out.close()), visible("\x1b[91m\x1b[39m"));
  }
  {
    CapturedConsole out(false);
    out.console().showPhase("DONE......", Colour::kWhite);
    out.console().finish();
    EXPECT_EQ(visible(out.close()), visible("DONE......\n"));
  }
}

TEST(Console, NextZoneMovesToTheFirstColumnOfTheFollowingZone) {
  // The padding is 14 less the remainder of the column divided by 14: 30 characters leave 2, so 12
  // spaces follow. It is never 0, which keeps two neighbouring fields apart.
  static const struct {
    std::string text;
    std::size_t spaces;
  } kCases[] = {
      {"", 14},
      {"1", 13},
      {" 1", 12},
      {"1234", 10},
      {std::string(13, 'x'), 1},
      // From the first column of a zone the move still goes a full zone.
      {std::string(14, 'x'), 14},
      {std::string(15, 'x'), 13},
      {std::string(28, 'x'), 14},
      {std::string(30, 'x'), 12},
  };
  // Both kinds of stream are tried because writeText() counts columns separately for each.
  for (const bool terminal : {false, true}) {
    for (const auto& c : kCases) {
      CapturedConsole out(terminal);
      out.console().writeThenNextZone(c.text);
      // The bar makes the end of the padding visible in the result.
      out.console().writeLine("|");
      EXPECT_EQ(visible(out.close()), visible(c.text + std::string(c.spaces, ' ') + "|\n"))
          << "[" << c.text << "] terminal=" << terminal;
    }
  }
}

TEST(Console, NextZoneCountsFromTheLastLineEnd) {
  CapturedConsole out(false);
  Console& console = out.console();
  console.writeThenNextZone("ab");
  console.writeThenNextZone("cd");
  console.writeLine("e");
  console.showPhase("TITLE", Colour::kCyan);
  console.writeThenNextZone("fg");
  console.writeLine("h");
  // An LF inside a text is shown as the bulletin shows it, one column.
  console.writeThenNextZone("ij\nk");
  console.writeLine("l");
  EXPECT_EQ(visible(out.close()), visible("ab            cd            e\n"
                                          "TITLE\n"
                                          "fg            h\n"
                                          "ij?k          l\n"));
}

TEST(Console, ColourCodesTakeNoColumnOnATerminal) {
  CapturedConsole out(true);
  Console& console = out.console();
  console.showPhase("ANALYZING........", Colour::kYellow);
  console.setColour(Colour::kLightGreen);
  // Four columns are in use, so 10 spaces follow. Were the five bytes of ESC[92m counted too, the
  // column would be 9 and the padding only 5.
  console.writeThenNextZone("  12");
  console.setColour(Colour::kLightCyan);
  console.writeThenNextZone("ab");
  console.writeLine("c");
  EXPECT_EQ(visible(out.close()), visible("\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n"
                                          "\x1b[92m  12          \x1b[96mab            c\n"
                                          "\x1b[39m"));
}

// Why: on a terminal the operator watches the stages go by, so a finished
// screen may not wait in a buffer; a log file gets the same bytes in larger
// pieces.
TEST(Console, APresentedScreenGoesOutAtOnceOnlyOnATerminal) {
  CapturedConsole screen(true);
  screen.console().showPhase("READING.........", Colour::kLightBlue);
  // No screen has been drawn by this console yet, so the pace does not hold this one back,
  // whatever the real clock says.
  screen.console().present();
  EXPECT_EQ(visible(screen.sent()), visible("\x1b[2J\x1b[10;1H\x1b[94mREADING.........\n"));
  CapturedConsole file(false);
  file.console().showPhase("READING.........", Colour::kLightBlue);
  file.console().present();
  EXPECT_EQ(file.sent(), "");
  EXPECT_EQ(file.flushed(), "READING.........\n");
}

TEST(Console, FlushHandsOutEverythingWrittenSoFar) {
  CapturedConsole out(false);
  out.console().showPhase("READING.........", Colour::kLightBlue);
  out.console().flush();
  EXPECT_EQ(out.sent(), "READING.........\n");
  // Written after the flush, this line shows that the held output was emptied: the title must not
  // go out a second time.
  out.console().writeLine("X");
  EXPECT_EQ(out.close(), "READING.........\nX\n");
}

// Why: a long log's screens go to a pipe as blocks handed over, not
// copied; the bytes must be those the copying output gets, block for block
// and in order, also when a block comes back with room of its own.
TEST(Console, BlocksHandedOverAreTheBytesACopyWouldGive) {
  const auto play = [](Console& console) {
    for (int n = 0; n < 5000; ++n) {
      console.showPhaseWithLine("PROCESSING.........", Colour::kLightCyan, Colour::kLightGrey,
                                "12-22-26  11:08  (1) CALLER " + std::to_string(n));
    }
    playRun(console);
  };
  std::string copied;
  {
    Console console(false, [&copied](std::string_view bytes) { copied.append(bytes); });
    play(console);
  }
  std::string handed;
  int blocks = 0;
  std::string spare;
  {
    Console console(false, [](std::string_view) { ADD_FAILURE() << "copied, not handed over"; });
    console.setBlockOutput([&](std::string& block) {
      ++blocks;
      handed += block;
      // The taker keeps the block and gives back another with room.
      std::string taken;
      taken.swap(block);
      block.swap(spare);
      block.clear();
      spare = std::move(taken);
    });
    play(console);
  }
  EXPECT_GT(blocks, 1);
  EXPECT_EQ(handed.size(), copied.size());
  EXPECT_TRUE(handed == copied);
}

// Why: to the null device every byte is lost anyway; the console writes
// none and a stage is told not to build its screens.
TEST(Console, TheNullDeviceGetsNothing) {
  ConsoleStream stream;
  stream.discarded = true;
  std::string sent;
  {
    Console console(stream, [&sent](std::string_view bytes) { sent.append(bytes); });
    EXPECT_TRUE(console.discards());
    playRun(console);
    console.showPhaseWithLine("PROCESSING.........", Colour::kLightCyan, Colour::kLightGrey, "X");
    console.flush();
  }
  EXPECT_EQ(sent, "");
  CapturedConsole file(false);
  EXPECT_FALSE(file.console().discards());
}

struct StreamCase {
  const char* what;
  bool terminal;
  std::map<std::string, std::string> environment;
  ConsoleStream stream;
};

// The last braces give terminal, colour, cursor and utf8, in that order; empty braces mean all
// false. The locale search stops at the first variable with a value, so LC_ALL "C" wins although
// LANG names UTF-8.
const StreamCase kStreamCases[] = {
    {"a file, whatever the environment", false, {{"TERM", "xterm"}, {"LANG", "en_US.UTF-8"}}, {}},
    {"a terminal in the C locale", true, {{"TERM", "xterm"}}, {true, true, true, false}},
    {"a UTF-8 terminal", true, {{"LANG", "en_US.UTF-8"}}, {true, true, true, true}},
    {"utf8 in lower case", true, {{"LANG", "de_DE.utf8"}}, {true, true, true, true}},
    {"a Latin-1 locale", true, {{"LANG", "de_DE.ISO-8859-1"}}, {true, true, true, false}},
    {"LC_ALL comes before LANG",
     true,
     {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}},
     {true, true, true, false}},
    {"LC_CTYPE comes before LANG",
     true,
     {{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}},
     {true, true, true, true}},
    {"an empty LC_ALL is not set",
     true,
     {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}},
     {true, true, true, true}},
    {"NO_COLOR keeps the screen but drops colour",
     true,
     {{"NO_COLOR", "1"}, {"LANG", "C.UTF-8"}},
     {true, false, true, true}},
    {"an empty NO_COLOR is not set", true, {{"NO_COLOR", ""}}, {true, true, true, false}},
    {"a dumb terminal gets no sequence at all",
     true,
     {{"TERM", "dumb"}, {"LANG", "C.UTF-8"}},
     {true, false, false, true}},
};

TEST(ConsoleStream, TerminalAndEnvironmentDecideWhatTheConsoleWrites) {
  for (const StreamCase& c : kStreamCases) {
    const ConsoleStream got = ConsoleStream::forStandardOutput(c.terminal, [&c](const char* name) {
      // A variable missing from the map comes back as an empty string, so unset and set but empty
      // look alike to forStandardOutput().
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::string() : found->second;
    });
    // Compared field by field, so that a failure tells which one is wrong.
    EXPECT_EQ(got.terminal, c.stream.terminal) << c.what;
    EXPECT_EQ(got.colour, c.stream.colour) << c.what;
    EXPECT_EQ(got.cursor, c.stream.cursor) << c.what;
    EXPECT_EQ(got.utf8, c.stream.utf8) << c.what;
  }
}

// The console of a run whose caller typed a terminal title and a screen
// clear as his name, with C1 and DEL bytes after it, on `stream`.
std::string hostileRun(ConsoleStream stream) {
  std::string bytes;
  {
    Console console(stream, [&bytes](std::string_view b) { bytes.append(b); });
    console.showPhase("ANALYZING........", Colour::kYellow);
    console.writeLine("");
    console.setColour(Colour::kLightGreen);
    // The tab counts as one column like any other byte, so with the "3" it makes 2 and 12 spaces
    // follow, on a terminal and in a file alike.
    console.writeThenNextZone("\t3");
    console.writeLine("\x1b]0;owned\x07\x1b[2J\x9b\x7f\x82\n\r");
  }
  return bytes;
}

TEST(Console, CallerTextOnAUtf8TerminalIsCodePageGlyphs) {
  // LF and CR become the glyphs U+25D9 and U+266A, so the name cannot break its line; the line
  // feed after them is the console's own.
  EXPECT_EQ(visible(hostileRun(ConsoleStream::fullTerminal())),
            visible("\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n"
                    "\n"
                    "\x1b[92m\u25CB3            "
                    "\u2190]0;owned\u2022\u2190[2J\u00A2\u2302\u00E9\u25D9\u266A\n"
                    "\x1b[39m"));
}

TEST(Console, CallerTextOnAnotherTerminalHasQuestionMarksForAllButAscii) {
  // Byte 0x82, a letter in code page 437, becomes "?" as well, since the terminal's character set
  // is unknown. One "?" stands for each byte, so the columns stay the same.
  EXPECT_EQ(visible(hostileRun({true, true, true, false})),
            visible("\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n"
                    "\n"
                    "\x1b[92m?3            ?]0;owned??[2J?????\n"
                    "\x1b[39m"));
}

TEST(Console, NoColourKeepsTheScreenAndADumbTerminalGetsPlainLines) {
  EXPECT_EQ(visible(hostileRun({true, false, true, true})),
            visible("\x1b[2J\x1b[10;1HANALYZING........\n"
                    "\n"
                    "\u25CB3            "
                    "\u2190]0;owned\u2022\u2190[2J\u00A2\u2302\u00E9\u25D9\u266A\n"));
  // Without any sequence the stream is still a terminal, so the caller's control bytes are still
  // replaced. No ESC[39m follows in either case, as no colour was set.
  EXPECT_EQ(visible(hostileRun({true, false, false, false})),
            visible("ANALYZING........\n"
                    "\n"
                    "?3            ?]0;owned??[2J?????\n"));
}

// Why: a log file or a pipe got the caller log's bytes as they were, and a
// later `cat run.log` on a terminal obeyed them (a title, a cleared screen).
// There a caller's bytes are shown as the bulletin shows them: a control
// byte is "?", and so is the second byte of a C1 control written in UTF-8
// (C2 80 to C2 9F); every other byte stays, a lone 0x9B and UTF-8 letters
// among them.
TEST(Console, CallerTextToAFileIsShownAsTheBulletinShowsIt) {
  EXPECT_EQ(visible(hostileRun({})), visible("ANALYZING........\n"
                                             "\n"
                                             "?3            "
                                             "?]0;owned??[2J\x9b?\x82??\n"));
  const struct {
    std::string text;
    std::string shown;
  } kCases[] = {
      {"RUTH \xC2\x9B"
       "2J \xC2\x9D"
       "0;x\xC2\x9C \xC2\x90q",
       "RUTH \xC2?2J \xC2?0;x\xC2? \xC2?q"},
      {"\xC2\x80\xC2\x9F\xC2\xA0\xC2\xA9 J\xC3\x9CRGEN",
       "\xC2?\xC2?\xC2\xA0\xC2\xA9 J\xC3\x9CRGEN"},
      {"\xC2\xC2\x9B\xC2", "\xC2\xC2?\xC2"},
      {"plain ASCII @X1F |14", "plain ASCII @X1F |14"},
  };
  for (const auto& c : kCases) {
    CapturedConsole out(false);
    out.console().writeLine(c.text);
    out.console().writeThenNextZone(c.text);
    out.console().writeLine("");
    EXPECT_EQ(visible(out.close()),
              visible(c.shown + "\n" + c.shown + std::string(14 - c.shown.size() % 14, ' ') + "\n"))
        << visible(c.text);
  }
}

}  // namespace
}  // namespace talvenor
