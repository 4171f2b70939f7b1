#include "bulletin/ansi_output.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace talvenor::bulletin {
namespace {

using talvenor::testing::visible;

// A clear after a space, a bright foreground, a background of 8 or more, a
// colour that carries over a line end, and a last line without its end.
const std::string kSample = "@X0F @CLS@ @X09TITLE\r\n\r\n@X3E 1 @X8Cx\r\n   @X07y";

TEST(AnsiOutput, TerminalColoursBrightBackgroundsAndResetsBeforeEachLineEnd) {
  const std::string expected =
      "\x1b[0;97;40m \x1b[2J\x1b[1;1H \x1b[0;94;40mTITLE\x1b[0m\n"
      "\n"
      "\x1b[0;93;46m 1 \x1b[0;91;100mx\x1b[0m\n"
      "\x1b[0;91;100m   \x1b[0;37;40my\x1b[0m\n";
  EXPECT_EQ(visible(terminalText(readBulletinCodes(kSample))), visible(expected));
}

TEST(AnsiOutput, AnsFileBoldAndBlinkWithTheBulletinsLineEnds) {
  const std::string expected =
      "\x1b[0;1;37;40m \x1b[2J\x1b[1;1H \x1b[0;1;34;40mTITLE\x1b[0m\r\n"
      "\r\n"
      "\x1b[0;1;33;46m 1 \x1b[0;1;5;31;40mx\x1b[0m\r\n"
      "\x1b[0;1;5;31;40m   \x1b[0;37;40my\x1b[0m";
  EXPECT_EQ(visible(ansFile(readBulletinCodes(kSample))), visible(expected));
}

// Colour codes in a row with no text between them give one sequence, and
// repeating the colour in effect gives none.
TEST(AnsiOutput, OnlyTheColourShownIsWritten) {
  EXPECT_EQ(visible(terminalText(readBulletinCodes("@X01@X02@X1Fa@X1Fb\r\n"))),
            visible("\x1b[0;97;44mab\x1b[0m\n"));
  EXPECT_EQ(visible(terminalText(readBulletinCodes("plain\r\n"))), visible("plain\n"));
  EXPECT_EQ(terminalText({}), "");
}

// A board file's bytes must not act on the terminal: on a terminal they are
// glyphs, in an .ans file the two that an ANSI reader acts on become "?".
TEST(AnsiOutput, BulletinBytesNeverBecomeSequences) {
  const std::string bytes = std::string("\x1d\xc4\x1b[2J\x1a\x07", 8);
  EXPECT_EQ(terminalText(readBulletinCodes(bytes)), "\u2194\u2500\u2190[2J\u2192\u2022\n");
  EXPECT_EQ(visible(ansFile(readBulletinCodes(bytes))), visible("\x1d\xc4?[2J??"));
}

TEST(AnsiOutput, ColourOnTheTerminalOnlyWhenWanted) {
  const struct {
    ColourChoice choice;
    bool terminal;
    const char* noColor;
    const char* term;
    bool colour;
  } cases[] = {
      {ColourChoice::kAuto, true, "", "xterm-256color", true},
      {ColourChoice::kAuto, true, "", "", true},
      {ColourChoice::kAuto, false, "", "xterm", false},  // a pipe or a file
      {ColourChoice::kAuto, true, "1", "xterm", false},
      {ColourChoice::kAuto, true, "", "dumb", false},
      {ColourChoice::kAlways, false, "1", "dumb", true},
      {ColourChoice::kNever, true, "", "xterm", false},
  };
  for (const auto& c : cases) {
    const auto environment = [&c](const char* name) -> std::string {
      if (std::string(name) == "NO_COLOR") return c.noColor;
      if (std::string(name) == "TERM") return c.term;
      return "";
    };
    const ConsoleStream standardOutput = ConsoleStream::forStandardOutput(c.terminal, environment);
    EXPECT_EQ(terminalShowsColour(c.choice, standardOutput), c.colour)
        << static_cast<int>(c.choice) << " terminal=" << c.terminal << " NO_COLOR=" << c.noColor
        << " TERM=" << c.term;
  }
}

}  // namespace
}  // namespace talvenor::bulletin
