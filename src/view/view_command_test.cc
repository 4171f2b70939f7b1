/*
 * Feeds argument lists straight to parseViewArguments and checks the request or the error text it
 * hands back, with no viewer process started and no input file made. One table holds command lines
 * that must be accepted, the other those that must be refused with an exact message. The error
 * string is the only sign of refusal: runView looks at it before it uses anything in the request,
 * so an accepted line has to leave it empty.
 */
#include "view/view_command.h"

#include <gtest/gtest.h>

namespace talvenor::view {
namespace {

// The rows pin the parser's rules on order and repetition: the file may stand before or after an
// option, the same output given twice is accepted, and after "--" even "--html" is a file name. A
// lone "-" is kept as the input's name.
TEST(ViewArguments, Requests) {
  const struct {
    std::vector<std::string> args;
    // Stays kTerminal in the --entry rows, since an entry's form comes from the publication list
    // and not from the command line.
    ViewFormat format;
    ColourChoice colour;
    std::string input;
    std::string output;
  } cases[] = {
      {{"LASTCALL.BBS"}, ViewFormat::kTerminal, ColourChoice::kAuto, "LASTCALL.BBS", ""},
      {{"--html", "b"}, ViewFormat::kHtml, ColourChoice::kAuto, "b", ""},
      {{"b", "--html-fragment"}, ViewFormat::kHtmlFragment, ColourChoice::kAuto, "b", ""},
      {{"--ans", "-o", "x.ans", "b"}, ViewFormat::kAns, ColourChoice::kAuto, "b", "x.ans"},
      {{"--pipe", "--output", "p", "b"}, ViewFormat::kPipe, ColourChoice::kAuto, "b", "p"},
      {{"--ctrl-a", "b"}, ViewFormat::kCtrlA, ColourChoice::kAuto, "b", ""},
      {{"--text", "b"}, ViewFormat::kText, ColourChoice::kAuto, "b", ""},
      {{"--json", "MORVELT.TMP"}, ViewFormat::kJson, ColourChoice::kAuto, "MORVELT.TMP", ""},
      {{"--color", "b"}, ViewFormat::kTerminal, ColourChoice::kAlways, "b", ""},
      {{"--colour", "--terminal", "b"}, ViewFormat::kTerminal, ColourChoice::kAlways, "b", ""},
      {{"--no-color", "b"}, ViewFormat::kTerminal, ColourChoice::kNever, "b", ""},
      {{"--html", "--html", "b"}, ViewFormat::kHtml, ColourChoice::kAuto, "b", ""},
      {{"--", "--html"}, ViewFormat::kTerminal, ColourChoice::kAuto, "--html", ""},
      {{"--json", "-"}, ViewFormat::kJson, ColourChoice::kAuto, "-", ""},
      {{"--board", "b"}, ViewFormat::kBoard, ColourChoice::kAuto, "b", ""},
      {{"--html", "--refresh", "60", "b"}, ViewFormat::kHtml, ColourChoice::kAuto, "b", ""},
      {{"--entry", "talvenor.pub:3", "MORVELT.TMP"},
       ViewFormat::kTerminal,
       ColourChoice::kAuto,
       "MORVELT.TMP",
       ""},
      {{"--entry", "C:\\BBS\\TALVENOR.PUB:12", "--count", "c", "-o", "o", "h"},
       ViewFormat::kTerminal,
       ColourChoice::kAuto,
       "h",
       "o"},
  };
  for (const auto& c : cases) {
    // A new string for every row, so that a message from one command line cannot make the next one
    // fail.
    std::string error;
    const ViewRequest request = parseViewArguments(c.args, error);
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(error, "") << args;
    EXPECT_EQ(request.format, c.format) << args;
    EXPECT_EQ(request.colour, c.colour) << args;
    EXPECT_EQ(request.input, c.input) << args;
    EXPECT_EQ(request.output, c.output) << args;
    EXPECT_FALSE(request.help) << args;
  }
}

TEST(ViewArguments, CommandLinesItDoesNotUnderstand) {
  const struct {
    std::vector<std::string> args;
    // The whole message as the parser gives it; runView's report puts the program's name in front
    // and ends the line.
    std::string error;
  } cases[] = {
      {{}, "no input file"},
      {{"--html"}, "no input file"},
      {{"a", "b"}, "one input file only"},
      {{"--html", "--pipe", "b"}, "one output only"},
      {{"--htm", "b"}, "unknown option --htm"},
      {{"-", "b"}, "one input file only"},
      {{"-x", "b"}, "unknown option -x"},
      {{"b", "-o"}, "-o needs a file name"},
      {{"--refresh", "60", "b"}, "--refresh goes with --html"},
      {{"--html", "--refresh", "0", "b"},
       "--refresh needs a whole number of seconds from 1 to 86399"},
      {{"--html", "--refresh", "1m", "b"},
       "--refresh needs a whole number of seconds from 1 to 86399"},
      {{"--html", "--refresh"}, "--refresh needs a whole number of seconds from 1 to 86399"},
      {{"--entry", "talvenor.pub", "h"},
       "--entry needs a publication list and a line, LIST:LINE (not talvenor.pub)"},
      {{"--entry", "talvenor.pub:0", "h"},
       "--entry needs a publication list and a line, LIST:LINE (not talvenor.pub:0)"},
      {{"--entry", ":3", "h"}, "--entry needs a publication list and a line, LIST:LINE (not :3)"},
      {{"--entry", "t.pub:3", "--ans", "h"},
       "--entry takes its layout, rows and form from the publication list"},
      {{"--entry", "t.pub:3", "--layout", "l", "h"},
       "--entry takes its layout, rows and form from the publication list"},
      {{"--entry", "t.pub:3", "--rows", "2", "h"},
       "--entry takes its layout, rows and form from the publication list"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The request is dropped, because after an error only the message counts.
    parseViewArguments(c.args, error);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.args);
  }
  std::string error;
  // This list name has a colon of its own after the drive letter. Only the last colon parts list
  // from line, giving C:\BBS\TALVENOR.PUB and 12; a split at the first would leave "C" as the
  // list.
  const ViewRequest entry = parseViewArguments({"--entry", "C:\\BBS\\TALVENOR.PUB:12", "h"}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(entry.layout.entryList, "C:\\BBS\\TALVENOR.PUB");
  EXPECT_EQ(entry.layout.entryLine, 12);
  // The largest interval accepted, one second short of a day; the table above has 0 refused at the
  // other end.
  EXPECT_EQ(parseViewArguments({"--html", "--refresh", "86399", "h"}, error).refreshSeconds, 86399);
  EXPECT_EQ(error, "");
  // Help and version are asked for without an input file, and must not end in "no input file".
  EXPECT_TRUE(parseViewArguments({"--help"}, error).help);
  EXPECT_EQ(error, "");
  for (const char* word : {"--version", "-V"}) {
    EXPECT_TRUE(parseViewArguments({word}, error).version) << word;
    EXPECT_EQ(error, "") << word;
  }
}

}  // namespace
}  // namespace talvenor::view
