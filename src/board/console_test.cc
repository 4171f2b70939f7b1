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
  console.showPhase("READING.........", 9);
  console.showPhase("PROCESSING.........", 11);
  console.setColour(7);
  console.writeLine("");
  console.writeLine("12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL");
  console.showPhase("ANALYZING........", 14);
  console.writeLine("");
  console.setColour(10);
  console.writeThenNextZone(" 1");
  console.writeLine("JANE Q ROE");
  console.showPhase("CREATING BULLETIN........", 6);
  console.showPhase("DONE......", 15);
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

TEST(Console, MapsEveryPaletteNumberToItsForegroundCode) {
  static const struct {
    int colour;
    const char* expected;
  } kCases[] = {
      {0, "\x1b[30m"},  {1, "\x1b[34m"},  {2, "\x1b[32m"},  {3, "\x1b[36m"},
      {4, "\x1b[31m"},  {5, "\x1b[35m"},  {6, "\x1b[33m"},  {7, "\x1b[37m"},
      {8, "\x1b[90m"},  {9, "\x1b[94m"},  {10, "\x1b[92m"}, {11, "\x1b[96m"},
      {12, "\x1b[91m"}, {13, "\x1b[95m"}, {14, "\x1b[93m"}, {15, "\x1b[97m"},
  };
  for (const auto& c : kCases) {
    CapturedConsole out(true);
    out.console().setColour(c.colour);
    out.console().flush();
    EXPECT_EQ(visible(out.sent()), visible(c.expected)) << c.colour;
    EXPECT_EQ(visible(out.close()), visible(std::string(c.expected) + "\x1b[39m")) << c.colour;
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
    out.console().setColour(12);
    out.console().finish();
    out.console().finish();
    EXPECT_EQ(visible(out.close()), visible("\x1b[91m\x1b[39m"));
  }
  {
    CapturedConsole out(false);
    out.console().showPhase("DONE......", 15);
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
  console.showPhase("TITLE", 3);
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
  console.showPhase("ANALYZING........", 14);
  console.setColour(10);
  console.writeThenNextZone("  12");
  console.setColour(11);
  console.writeThenNextZone("ab");
  console.writeLine("c");
  EXPECT_EQ(visible(out.close()),
            visible("\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n"
                    "\x1b[92m  12          \x1b[96mab            c\n"
                    "\x1b[39m"));
}

// Why: on a terminal the operator watches the stages go by, so a finished
// screen may not wait in a buffer; a log file gets the same bytes in larger
// pieces.
TEST(Console, APresentedScreenGoesOutAtOnceOnlyOnATerminal) {
  CapturedConsole screen(true);
  screen.console().showPhase("READING.........", 9);
  screen.console().present();
  EXPECT_EQ(visible(screen.sent()), visible("\x1b[2J\x1b[10;1H\x1b[94mREADING.........\n"));
  CapturedConsole file(false);
  file.console().showPhase("READING.........", 9);
  file.console().present();
  EXPECT_EQ(file.sent(), "");
  EXPECT_EQ(file.flushed(), "READING.........\n");
}

TEST(Console, FlushHandsOutEverythingWrittenSoFar) {
  CapturedConsole out(false);
  out.console().showPhase("READING.........", 9);
  out.console().flush();
  EXPECT_EQ(out.sent(), "READING.........\n");
  out.console().writeLine("X");
  EXPECT_EQ(out.close(), "READING.........\nX\n");
}

}  // namespace
}  // namespace talvenor
