/*
 * Turns the command line of talvenor-view into a ViewRequest or an error text, and builds the
 * --help text. One table, kOptions, drives both: findOption looks an argument up in it, takeOption
 * sets the output form or calls the entry's take function, and appendOptionHelp prints the same
 * entry. Arguments are taken from left to right and the first error stops the parse.
 * combinationError judges the options against each other only after all are read, so their order
 * on the command line does not matter to it.
 */
#include "view/view_options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "bulletin/publication.h"
#include "platform/process.h"
#include "textio/usage_text.h"
#include "view/view_input.h"

namespace talvenor::view {
namespace {

// An option's value into the request; what is wrong with the value, or
// nothing.
using TakeValue = std::string (*)(ViewRequest&, const std::string& value);

// An entry is one of two kinds: an output, which sets `output` and leaves `take` null, or an
// option with a `take` function. takeOption tests `output` first, so the null pointer is never
// called.
struct ViewOption {
  std::string_view name = {};
  std::string_view alias = {};     // the same option spelt another way, or none
  std::string_view argument = {};  // the value's name in --help; none: the option takes no value
  // What a missing value is told, after the option; none: the value is
  // then empty, and judged as any other.
  std::string_view missing = {};
  std::string_view help = {};  // its lines in --help
  bool helpBelow = false;      // --help starts its lines below the names
  std::optional<ViewFormat> output = {};
  TakeValue take = nullptr;  // every option but an output has one
};

// Only sets a flag, so the arguments after it are still parsed and can still fail.
// appendOptionHelp also compares against this function to find the help entry.
std::string askHelp(ViewRequest& request, const std::string&) {
  request.help = true;
  return {};
}

std::string askVersion(ViewRequest& request, const std::string&) {
  request.version = true;
  return {};
}

// The choice is a template argument so that each instance is a plain function that fits TakeValue.
// The last one given wins: --color --no-color leaves kNever.
template <ColourChoice kChoice>
std::string takeColour(ViewRequest& request, const std::string&) {
  request.colour = kChoice;
  return {};
}

// The member pointer picks the field at compile time, so one body serves --layout, --count and
// --log. A repeated option replaces the earlier path.
template <std::string LayoutRequest::*kPath>
std::string takePath(ViewRequest& request, const std::string& value) {
  request.layout.*kPath = value;
  return {};
}

std::string takeHidden(ViewRequest& request, const std::string& value) {
  request.layout.hiddenNames.push_back(value);
  return {};
}

// The whole of `value` as a number, or nothing.
std::optional<int> wholeNumber(const std::string& value) {
  int number = 0;
  const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first character that is no digit, so the end must be checked too:
  // "12x" parses 12 but stops short and is refused. An empty value and one too large for int come
  // back as a failure.
  if (failure != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

std::string takeRows(ViewRequest& request, const std::string& value) {
  const std::optional<int> rows = wholeNumber(value);
  // 0 is a real limit here; combinationError takes any maxRows of 0 or more to mean that --rows
  // was given.
  if (!rows || *rows < 0) return "--rows needs a number of rows, 0 or more (not " + value + ")";
  request.layout.maxRows = *rows;
  return {};
}

std::string takeEntry(ViewRequest& request, const std::string& value) {
  // The list's path may hold colons of its own (a drive letter): the line
  // is after the last.
  const std::size_t colon = value.rfind(':');
  const std::optional<int> line =
      colon == std::string::npos ? std::nullopt : wholeNumber(value.substr(colon + 1));
  if (colon == 0 || !line || *line < 1) {
    return "--entry needs a publication list and a line, LIST:LINE (not " + value + ")";
  }
  request.layout.entryList = value.substr(0, colon);
  request.layout.entryLine = *line;
  return {};
}

std::string takeRefresh(ViewRequest& request, const std::string& value) {
  const std::optional<int> seconds = wholeNumber(value);
  // The upper limit is exclusive, which is why the message names the constant less 1.
  if (!seconds || *seconds < 1 || *seconds >= bulletin::kLongestRefreshSeconds) {
    return "--refresh needs a whole number of seconds from 1 to " +
           std::to_string(bulletin::kLongestRefreshSeconds - 1);
  }
  request.refreshSeconds = *seconds;
  return {};
}

std::string takeOutput(ViewRequest& request, const std::string& value) {
  request.output = value;
  return {};
}

constexpr std::string_view kNeedsValue = "needs a value";
constexpr std::string_view kNeedsFile = "needs a file name";

// Every option, in the order --help lists them.
constexpr ViewOption kOptions[] = {
    {.name = "--terminal",
     .help = "for a UTF-8 terminal: ANSI colours, UTF-8 glyphs (default)",
     .output = ViewFormat::kTerminal},
    {.name = "--html", .help = "a self-contained HTML page", .output = ViewFormat::kHtml},
    {.name = "--html-fragment",
     .help = "one <pre> element for a board's own web page",
     .output = ViewFormat::kHtmlFragment},
    {.name = "--ans",
     .help = "an ANSI file for a code page 437 terminal, its bytes kept",
     .output = ViewFormat::kAns},
    {.name = "--pipe", .help = "pipe colour codes (|00-|23, |CL)", .output = ViewFormat::kPipe},
    {.name = "--ctrl-a", .help = "Ctrl-A colour codes", .output = ViewFormat::kCtrlA},
    {.name = "--text", .help = "plain UTF-8 text without colours", .output = ViewFormat::kText},
    {.name = "--board",
     .help = "the board's own @X codes, as LASTCALL.BBS holds them",
     .output = ViewFormat::kBoard},
#ifdef TALVENOR_HAVE_PNG
    {.name = "--png",
     .help = "a PNG picture in the PC's font, 80 columns",
     .output = ViewFormat::kPng},
#else
    {.name = "--png",
     .help = "a PNG picture (not in this build: it has no libansilove)",
     .output = ViewFormat::kPng},
#endif
    {.name = "--json", .help = "the history file as JSON", .output = ViewFormat::kJson},
    {.name = "--color",
     .alias = "--colour",
     .help = "colours on the terminal even when it seems not to want them",
     .helpBelow = true,
     .take = takeColour<ColourChoice::kAlways>},
    {.name = "--no-color",
     .alias = "--no-colour",
     .help = "no colours on the terminal",
     .helpBelow = true,
     .take = takeColour<ColourChoice::kNever>},
    {.name = "--layout",
     .argument = "FILE",
     .missing = kNeedsValue,
     .help = "the history's calls, newest first, through a layout of\n"
             "the sysop's (see talvenor-view(1))",
     .take = takePath<&LayoutRequest::layoutPath>},
    {.name = "--hide",
     .argument = "NAME",
     .missing = kNeedsValue,
     .help = "leave the caller NAME out of a layout's rows (letter\n"
             "case ignored; may be given again)",
     .take = takeHidden},
    {.name = "--rows",
     .argument = "N",
     .missing = kNeedsValue,
     .help = "show at most N rows of a layout",
     .take = takeRows},
    {.name = "--count",
     .argument = "FILE",
     .missing = kNeedsValue,
     .help = "a layout's calls today from FILE, not count.dat beside\n"
             "the history",
     .take = takePath<&LayoutRequest::countPath>},
    {.name = "--log",
     .argument = "FILE",
     .missing = kNeedsValue,
     .help = "the caller log whose statistics a layout shows",
     .take = takePath<&LayoutRequest::logPath>},
    {.name = "--refresh",
     .argument = "SECONDS",
     .help = "with --html, a page that loads itself again that often",
     .take = takeRefresh},
    {.name = "--entry",
     .argument = "LIST:LINE",
     .missing = kNeedsValue,
     .help = "the entry at LINE of the publication list LIST, as a\n"
             "run publishes it: from the history for a layout or json,\n"
             "from the bulletin for -",
     .take = takeEntry},
    {.name = "-o",
     .argument = "FILE",
     .missing = kNeedsFile,
     .help = "write FILE in one step instead of standard output",
     .take = takeOutput},
    {.name = "--output",
     .argument = "FILE",
     .missing = kNeedsFile,
     .help = "the same as -o FILE",
     .take = takeOutput},
    {.name = "-h", .alias = "--help", .help = "show this text", .take = askHelp},
    {.name = "-V", .alias = "--version", .help = "show the version", .take = askVersion},
};

// Written by hand, so it must be kept in step with kOptions. It ends in "outputs:" because
// viewUsage appends the table straight after it, and the table begins with the outputs.
constexpr std::string_view kSynopsis =
    "usage: talvenor-view [OUTPUT] [--color | --no-color] [-o FILE] BULLETIN\n"
    "       talvenor-view --layout FILE [--hide NAME]... [--rows N] [--count FILE]\n"
    "                     [--log FILE] [OUTPUT] [--color | --no-color] [-o FILE]\n"
    "                     MORVELT.TMP\n"
    "       talvenor-view --json [-o FILE] MORVELT.TMP\n"
    "       talvenor-view --entry LIST:LINE [--log FILE] [--hide NAME]... [--count FILE]\n"
    "                     [-o FILE] INPUT\n"
    "The input is a regular file of at most 64 MB, or - for standard input.\n"
    "outputs:\n";

// Where the options' help begins on each line of --help.
constexpr std::size_t kHelpColumn = 20;

// "/?" asks for the usage where the system's programs take it so, as
// talvenor's does; elsewhere it is a file name like any other.
bool isSystemHelp(std::string_view arg) {
  // Without the test for an empty switch, an empty argument would count as a request for help on
  // systems that have none.
  return !platform::helpSwitch().empty() && arg == platform::helpSwitch();
}

// Matches whole names only, so neither "--rows=5" nor a shortened name is found. The pointer is
// into the static table and stays valid.
const ViewOption* findOption(std::string_view arg) {
  for (const ViewOption& option : kOptions) {
    if (arg == option.name || (!option.alias.empty() && arg == option.alias)) return &option;
  }
  return nullptr;
}

// formatGiven tells an output option that was typed from the format the request starts with; "one
// output only" and the --entry check both depend on the difference.
struct Parse {
  ViewRequest request;
  bool formatGiven = false;
};

// The option at args[i] into the parse, `i` moved past its value; what is
// wrong, or nothing.
std::string takeOption(const ViewOption& option, const std::vector<std::string>& args,
                       std::size_t& i, Parse& parse) {
  if (option.output) {
    // The same output twice is let through; --html followed by --text is not.
    if (parse.formatGiven && parse.request.format != *option.output) return "one output only";
    parse.request.format = *option.output;
    parse.formatGiven = true;
    return {};
  }
  if (option.argument.empty()) return option.take(parse.request, {});
  // A value counts as missing only when the option is the last argument. Otherwise the next
  // argument is taken as it stands, even with a leading dash: --hide -x hides the name "-x".
  if (i + 1 == args.size() && !option.missing.empty()) {
    return args[i] + " " + std::string(option.missing);
  }
  // The empty string is reached only by an option without a `missing` text, which is --refresh;
  // takeRefresh then refuses it with its own message.
  const std::string value = i + 1 < args.size() ? args[++i] : std::string();
  return option.take(parse.request, value);
}

// What the options given say against each other, or of an input missing.
std::string combinationError(const Parse& parse) {
  const ViewRequest& request = parse.request;
  const LayoutRequest& layout = request.layout;
#ifndef TALVENOR_HAVE_PNG
  if (request.format == ViewFormat::kPng)
    return "--png is not in this build (it needs libansilove)";
#endif
  // --hide, --count and --log are not in this list, because they may accompany --entry as well as
  // --layout.
  if (!layout.entryList.empty() && (parse.formatGiven || !layout.layoutPath.empty() ||
                                    layout.maxRows >= 0 || request.refreshSeconds > 0)) {
    return "--entry takes its layout, rows and form from the publication list";
  }
  // Options left out are recognised by their empty or negative fields, so --rows 5 alone is caught
  // by maxRows being 5 with no layout or list.
  if (layout.layoutPath.empty() && layout.entryList.empty() &&
      (!layout.hiddenNames.empty() || layout.maxRows >= 0 || !layout.countPath.empty() ||
       !layout.logPath.empty())) {
    return "--hide, --rows, --count and --log go with --layout";
  }
  if (!layout.layoutPath.empty() && request.format == ViewFormat::kJson) {
    return "--layout makes a bulletin, which --json does not take";
  }
  // --html-fragment is refused here as well, since only the full page can carry the refresh.
  if (request.refreshSeconds > 0 && request.format != ViewFormat::kHtml) {
    return "--refresh goes with --html";
  }
  // Help and version excuse only the missing input; the checks above apply to them too, so --help
  // --rows 5 still gives an error.
  if (!request.help && !request.version && request.input.empty()) return "no input file";
  return {};
}

// The option's names and value as --help shows them, then its lines.
void appendOptionHelp(std::string& text, const ViewOption& option) {
  std::string names = "  " + std::string(option.name);
  if (!option.alias.empty()) names += ", " + std::string(option.alias);
  // Where the system has a help switch of its own, the entry reads "-h, --help, /?" with that
  // switch last; isSystemHelp is what accepts it.
  if (option.take == askHelp && !platform::helpSwitch().empty()) {
    names += ", " + std::string(platform::helpSwitch());
  }
  if (!option.argument.empty()) names += " " + std::string(option.argument);
  text::appendOptionUsage(text, names, option.help, kHelpColumn, option.helpBelow);
}

}  // namespace

// On an error the request comes back as far as it was filled, so `error` must be looked at before
// the request is used. It is cleared first, so an old text cannot pass for a new failure.
ViewRequest parseViewArguments(const std::vector<std::string>& args, std::string& error) {
  Parse parse;
  ViewRequest& request = parse.request;
  bool optionsEnded = false;
  error.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested before the file names, because a switch such as "/?" has no leading dash and would
    // otherwise be taken as the input. After "--" it is a file name.
    if (!optionsEnded && isSystemHelp(arg)) {
      request.help = true;
    } else if (optionsEnded || arg.empty() || arg[0] != '-' || arg == kStandardInputName) {
      // An empty argument also comes this way and leaves the input empty, so by itself it ends as
      // "no input file".
      if (!request.input.empty()) {
        error = "one input file only";
        return request;
      }
      request.input = arg;
    } else if (arg == "--") {
      optionsEnded = true;
    } else {
      const ViewOption* option = findOption(arg);
      // takeOption moves `i` on to the value it used, and the loop's own step then passes it: for
      // --rows 5 X, `i` goes from 0 to 1 and the loop continues at X.
      error = option == nullptr ? "unknown option " + arg : takeOption(*option, args, i, parse);
      if (!error.empty()) return request;
    }
  }
  error = combinationError(parse);
  return request;
}

std::string viewUsage() {
  std::string text(kSynopsis);
  for (const ViewOption& option : kOptions) appendOptionHelp(text, option);
  return text;
}

}  // namespace talvenor::view
