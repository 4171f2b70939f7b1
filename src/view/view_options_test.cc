/*
 * Holds parseViewArguments() and viewUsage() to one set of options, from the command line and from
 * the help text. Tables of argument lists fix the request that a good command line gives and the
 * exact message that a bad one gives, and the help text is compared byte for byte. The last test
 * joins the two: it walks the values of ViewFormat through outputOption() and looks for each
 * option in the help and then in the parsed request. Each test builds its own arguments, so none
 * depends on another having run.
 */
#include "view/view_options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace talvenor::view {
namespace {

// Command lines that are understood, with options before and after the input. The refresh and
// entry rows show here only that their values are not mistaken for the input; what the values
// become is checked at the end of the next test. kPng has no row because its result depends on the
// build.
TEST(ViewArguments, Requests) {
  // A row gives the arguments, then the four fields expected of the request. Without a colour
  // option the colour stays kAuto, and without an output option the format stays kTerminal. After
  // "--" an argument is no longer an option, so {"--", "--html"} reads a file named --html for the
  // terminal. Naming the same output twice is accepted.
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
    // Fresh for each row, so that a message from one command line can't be taken for the next
    // one's.
    std::string error;
    const ViewRequest request = parseViewArguments(c.args, error);
    // Added to each expectation, because the line number of a failure is the same for every row
    // and only the arguments tell which one failed.
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(error, "") << args;
    EXPECT_EQ(request.format, c.format) << args;
    EXPECT_EQ(request.colour, c.colour) << args;
    EXPECT_EQ(request.input, c.input) << args;
    EXPECT_EQ(request.output, c.output) << args;
    EXPECT_FALSE(request.help) << args;
  }
}

// The messages are compared whole, so a change of wording in the parser has to be made here too.
// They name the option as it was typed: a missing file name is reported for -o or for --output,
// whichever was given.
TEST(ViewArguments, CommandLinesItDoesNotUnderstand) {
  // Some rows stand at the edge of a rule. Two different outputs are refused, though the same one
  // twice is not; "-" counts as an input file, so a second name after it is one too many; and 0 is
  // refused for --refresh and for the line of --entry, but a number of rows may be 0.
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
      {{"--layout"}, "--layout needs a value"},
      {{"h", "--output"}, "--output needs a file name"},
      {{"--layout", "l", "--rows", "-1", "h"}, "--rows needs a number of rows, 0 or more (not -1)"},
      {{"--layout", "l", "--rows", "2x", "h"}, "--rows needs a number of rows, 0 or more (not 2x)"},
      {{"--log", "CALLER.LOG", "h"}, "--hide, --rows, --count and --log go with --layout"},
      {{"--layout", "l", "--json", "h"}, "--layout makes a bulletin, which --json does not take"},
      {{"--layout", "l", "--hide"}, "--hide needs a value"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The request is dropped, since it is of no use once there is an error.
    parseViewArguments(c.args, error);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.args);
  }
  std::string error;
  const ViewRequest entry = parseViewArguments({"--entry", "C:\\BBS\\TALVENOR.PUB:12", "h"}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(entry.layout.entryList, "C:\\BBS\\TALVENOR.PUB");
  EXPECT_EQ(entry.layout.entryLine, 12);
  // The largest number of seconds taken: the range in the message includes its upper end.
  EXPECT_EQ(parseViewArguments({"--html", "--refresh", "86399", "h"}, error).refreshSeconds, 86399);
  EXPECT_EQ(error, "");
  // Help and version are taken without an input, where an empty command line is refused with "no
  // input file".
  EXPECT_TRUE(parseViewArguments({"--help"}, error).help);
  EXPECT_EQ(error, "");
  for (const char* word : {"--version", "-V"}) {
    EXPECT_TRUE(parseViewArguments({word}, error).version) << word;
    EXPECT_EQ(error, "") << word;
  }
}

// What --help shows, every byte: the table's rows laid out in two columns.
TEST(ViewArguments, Usage) {
  // The literals join into one string, and the preprocessor picks the --png and -h rows for the
  // build being tested, so a change to either row must be made in its own branch. Descriptions and
  // their continuation lines start after 20 characters.
  const std::string expected =
      "usage: talvenor-view [OUTPUT] [--color | --no-color] [-o FILE] BULLETIN\n"
      "       talvenor-view --layout FILE [--hide NAME]... [--rows N] [--count FILE]\n"
      "                     [--log FILE] [OUTPUT] [--color | --no-color] [-o FILE]\n"
      "                     MORVELT.TMP\n"
      "       talvenor-view --json [-o FILE] MORVELT.TMP\n"
      "       talvenor-view --entry LIST:LINE [--log FILE] [--hide NAME]... [--count FILE]\n"
      "                     [-o FILE] INPUT\n"
      "The input is a regular file of at most 64 MB, or - for standard input.\n"
      "outputs:\n"
      "  --terminal        for a UTF-8 terminal: ANSI colours, UTF-8 glyphs (default)\n"
      "  --html            a self-contained HTML page\n"
      "  --html-fragment   one <pre> element for a board's own web page\n"
      "  --ans             an ANSI file for a code page 437 terminal, its bytes kept\n"
      "  --pipe            pipe colour codes (|00-|23, |CL)\n"
      "  --ctrl-a          Ctrl-A colour codes\n"
      "  --text            plain UTF-8 text without colours\n"
      "  --board           the board's own @X codes, as LASTCALL.BBS holds them\n"
#ifdef TALVENOR_HAVE_PNG
      "  --png             a PNG picture in the PC's font, 80 columns\n"
#else
      "  --png             a PNG picture (not in this build: it has no libansilove)\n"
#endif
      "  --json            the history file as JSON\n"
      "  --color, --colour\n"
      "                    colours on the terminal even when it seems not to want them\n"
      "  --no-color, --no-colour\n"
      "                    no colours on the terminal\n"
      "  --layout FILE     the history's calls, newest first, through a layout of\n"
      "                    the sysop's (see talvenor-view(1))\n"
      "  --hide NAME       leave the caller NAME out of a layout's rows (letter\n"
      "                    case ignored; may be given again)\n"
      "  --rows N          show at most N rows of a layout\n"
      "  --count FILE      a layout's calls today from FILE, not count.dat beside\n"
      "                    the history\n"
      "  --log FILE        the caller log whose statistics a layout shows\n"
      "  --refresh SECONDS with --html, a page that loads itself again that often\n"
      "  --entry LIST:LINE the entry at LINE of the publication list LIST, as a\n"
      "                    run publishes it: from the history for a layout or json,\n"
      "                    from the bulletin for -\n"
      "  -o FILE           write FILE in one step instead of standard output\n"
      "  --output FILE     the same as -o FILE\n"
#ifdef _WIN32
      "  -h, --help, /?    show this text\n"
#else
      "  -h, --help        show this text\n"
#endif
      "  -V, --version     show the version\n";
  EXPECT_EQ(viewUsage(), expected);
}

// The option of each output, as the sysop types it. The switch has no
// default, so that an output added to ViewFormat does not build until it is
// named here too.
std::string_view outputOption(ViewFormat format) {
  switch (format) {
    case ViewFormat::kTerminal: return "--terminal";
    case ViewFormat::kHtml: return "--html";
    case ViewFormat::kHtmlFragment: return "--html-fragment";
    case ViewFormat::kAns: return "--ans";
    case ViewFormat::kPipe: return "--pipe";
    case ViewFormat::kCtrlA: return "--ctrl-a";
    case ViewFormat::kText: return "--text";
    case ViewFormat::kPng: return "--png";
    case ViewFormat::kJson: return "--json";
    case ViewFormat::kBoard: return "--board";
  }
  return {};  // past the last output
}

// Why: an output that the program took but --help left out passed every
// test. Each output is taken by its option and listed in --help's first
// column, which the manual page's test holds to the page's OPTIONS.
TEST(ViewArguments, EveryOutputIsTakenAndListed) {
  // The first word of each option row. A set of whole words keeps --html from being found merely
  // because --html-fragment is listed.
  std::set<std::string> listed;
  std::istringstream lines(viewUsage());
  for (std::string line; std::getline(lines, line);) {
    // Option rows start with two spaces and a dash; usage and continuation lines are indented
    // further and are passed over. The word runs from index 2 to the next space: in the
    // --html-fragment row that space is at index 17, so 15 characters are kept. A row with two
    // names would keep the comma after its first, which does no harm here because each output has
    // a single name.
    if (line.starts_with("  -")) listed.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  // Counts up from 0 until outputOption() has no name to give: kBoard is 9, and 10 ends the loop.
  // This needs the values of ViewFormat to run on without gaps, for a gap would end the walk early
  // and leave the later outputs untested.
  for (int i = 0; !outputOption(static_cast<ViewFormat>(i)).empty(); ++i) {
    const auto format = static_cast<ViewFormat>(i);
    const std::string option(outputOption(format));
    EXPECT_TRUE(listed.contains(option)) << option << " is not in --help";
    std::string error;
    // The "b" stands for an input file, without which an output option alone is an error.
    const ViewRequest request = parseViewArguments({option, "b"}, error);
#ifndef TALVENOR_HAVE_PNG
    // Without PNG support only the parsing of --png is left unchecked; its row is in the help of
    // both builds, and the check above has already looked for it.
    if (format == ViewFormat::kPng) continue;
#endif
    EXPECT_EQ(error, "") << option;
    EXPECT_EQ(request.format, format) << option;
  }
}

}  // namespace
}  // namespace talvenor::view
