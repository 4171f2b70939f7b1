#include "board/console.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::CapturedConsole;
using testing::visible;

// The console operations of a run over a log with one logon line.
void playRun(Console& console) {
  console.showPhase("READING.........", Colour::kLightBlue);
  console.showPhase("PROCESSING.........", Colour::kLightCyan);
  console.setColour(Colour::kLightGrey);
  console.writeLine("");
  console.writeLine("12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL");
  console.showPhase("ANALYZING........", Colour::kYellow);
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

TEST(Console, MapsEveryPaletteColourToItsForegroundCode) {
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
  for (const bool terminal : {false, true}) {
    for (const auto& c : kCases) {
      CapturedConsole out(terminal);
      out.console().writeThenNextZone(c.text);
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
  // An LF inside a text ends the line there.
  console.writeThenNextZone("ij\nk");
  console.writeLine("l");
  EXPECT_EQ(visible(out.close()), visible("ab            cd            e\n"
                                          "TITLE\n"
                                          "fg            h\n"
                                          "ij\nk             l\n"));
}

TEST(Console, ColourCodesTakeNoColumnOnATerminal) {
  CapturedConsole out(true);
  Console& console = out.console();
  console.showPhase("ANALYZING........", Colour::kYellow);
  console.setColour(Colour::kLightGreen);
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
  out.console().writeLine("X");
  EXPECT_EQ(out.close(), "READING.........\nX\n");
}

}  // namespace
}  // namespace talvenor
