/*
 * Runs parseViewArguments on argument lists alone, so no input file has to exist and nothing is
 * written. One table holds command lines that must parse and compares the request's fields; a
 * second holds those that must fail and compares only the exact error text. Help and version come
 * last, as they are accepted without an input file.
 */
#include "view/view_command.h"

#include <gtest/gtest.h>

namespace talvenor::view {
namespace {

// The rows also fix the less obvious rules: options may follow the input, the same output named
// twice is accepted, "--" turns a following "--html" into a file name, and a lone "-" is an input
// and not an option.
TEST(ViewArguments, Requests) {
  const struct {
    std::vector<std::string> args;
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
  };
  for (const auto& c : cases) {
    std::string error;
    const ViewRequest request = parseViewArguments(c.args, error);
    const std::string args = ::testing::PrintToString(c.args);
    // Checked first because the request means something only while the error is empty.
    EXPECT_EQ(error, "") << args;
    EXPECT_EQ(request.format, c.format) << args;
    EXPECT_EQ(request.colour, c.colour) << args;
    EXPECT_EQ(request.input, c.input) << args;
    EXPECT_EQ(request.output, c.output) << args;
    EXPECT_FALSE(request.help) << args;
  }
}

// Two different outputs clash although one repeated does not, and "-" counts as an input, so "-"
// with "b" is one too many. An option that takes a value fails when it is the last word.
TEST(ViewArguments, CommandLinesItDoesNotUnderstand) {
  const struct {
    std::vector<std::string> args;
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
  };
  for (const auto& c : cases) {
    std::string error;
    // The returned request is dropped, since it is of no use once an error is set.
    parseViewArguments(c.args, error);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.args);
  }
  // One string serves all three calls, so a message left by an earlier one would fail the later
  // checks.
  std::string error;
  EXPECT_TRUE(parseViewArguments({"--help"}, error).help);
  EXPECT_EQ(error, "");
  for (const char* word : {"--version", "-V"}) {
    EXPECT_TRUE(parseViewArguments({word}, error).version) << word;
    EXPECT_EQ(error, "") << word;
  }
}

}  // namespace
}  // namespace talvenor::view
