#include "view/view_command.h"

#include <array>
#include <charconv>
#include <utility>

#include "bulletin/form_writer.h"
#include "bulletin/publication.h"
#include "platform/path_trust.h"
#include "platform/platform.h"
#include "platform/run_failure.h"
#include "textio/message_line.h"
#include "version.h"
#include "view/view_input.h"

namespace talvenor::view {

// The outputs and the layouts are the bulletin layer's, shared with the run.
using namespace bulletin;

const char* const kUsage =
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

namespace {

constexpr std::array<std::pair<std::string_view, ViewFormat>, 10> kFormatOptions = {{
    {"--terminal", ViewFormat::kTerminal},
    {"--html", ViewFormat::kHtml},
    {"--html-fragment", ViewFormat::kHtmlFragment},
    {"--ans", ViewFormat::kAns},
    {"--pipe", ViewFormat::kPipe},
    {"--ctrl-a", ViewFormat::kCtrlA},
    {"--text", ViewFormat::kText},
    {"--png", ViewFormat::kPng},
    {"--json", ViewFormat::kJson},
    {"--board", ViewFormat::kBoard},
}};

// The form a format writes: the terminal without colours shows the plain
// text.
WrittenForm writtenForm(ViewFormat format, bool colour, int refreshSeconds) {
  WrittenForm form;
  form.refreshSeconds = refreshSeconds;
  switch (format) {
    case ViewFormat::kTerminal:
      form.colourTerminal = colour;
      form.form = OutputForm::kText;
      break;
    case ViewFormat::kHtml: form.form = OutputForm::kHtml; break;
    case ViewFormat::kHtmlFragment: form.form = OutputForm::kHtmlFragment; break;
    case ViewFormat::kAns: form.form = OutputForm::kAns; break;
    case ViewFormat::kPipe: form.form = OutputForm::kPipe; break;
    case ViewFormat::kCtrlA: form.form = OutputForm::kCtrlA; break;
    case ViewFormat::kText: form.form = OutputForm::kText; break;
    case ViewFormat::kPng: form.form = OutputForm::kPng; break;
    case ViewFormat::kJson: form.form = OutputForm::kJson; break;
    case ViewFormat::kBoard: form.form = OutputForm::kBoard; break;
  }
  return form;
}

// Names and fields come from the command line and the input: the terminal
// shows their bytes and never obeys them, and a report stays one line.
void report(const std::string& what) {
  platform::writeStderr("talvenor-view: " + text::messageLineText(what) + "\n");
}

int usageError(const std::string& why) {
  report(why);
  platform::writeStderr("try 'talvenor-view --help'\n");
  return kExitUsage;
}

}  // namespace

ViewRequest parseViewArguments(const std::vector<std::string>& args, std::string& error) {
  ViewRequest request;
  bool formatGiven = false;
  bool optionsEnded = false;
  error.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "/?" asks for the usage where the system's programs take it so, as
    // talvenor's does; elsewhere it is a file name like any other.
    if (!optionsEnded && !platform::helpSwitch().empty() && arg == platform::helpSwitch()) {
      request.help = true;
      continue;
    }
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == kStandardInputName) {
      if (!request.input.empty()) {
        error = "one input file only";
        return request;
      }
      request.input = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      request.help = true;
    } else if (arg == "-V" || arg == "--version") {
      request.version = true;
    } else if (arg == "--color" || arg == "--colour") {
      request.colour = ColourChoice::kAlways;
    } else if (arg == "--no-color" || arg == "--no-colour") {
      request.colour = ColourChoice::kNever;
    } else if (takeLayoutOption(args, i, request.layout, error)) {
      if (!error.empty()) return request;
    } else if (arg == "--refresh") {
      int seconds = 0;
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      const auto [end, failure] =
          std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (failure != std::errc() || end != value.data() + value.size() || seconds < 1 ||
          seconds >= kLongestRefreshSeconds) {
        error = "--refresh needs a whole number of seconds from 1 to " +
                std::to_string(kLongestRefreshSeconds - 1);
        return request;
      }
      request.refreshSeconds = seconds;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 == args.size()) {
        error = arg + " needs a file name";
        return request;
      }
      request.output = args[++i];
    } else {
      bool known = false;
      for (const auto& [name, format] : kFormatOptions) {
        if (arg != name) continue;
        if (formatGiven && request.format != format) {
          error = "one output only";
          return request;
        }
        request.format = format;
        formatGiven = known = true;
      }
      if (!known) {
        error = "unknown option " + arg;
        return request;
      }
    }
  }
  if (!request.help && !request.version && request.input.empty()) error = "no input file";
  const LayoutRequest& layout = request.layout;
  if (layout.layoutPath.empty() && layout.entryList.empty() &&
      (!layout.hiddenNames.empty() || layout.maxRows >= 0 || !layout.countPath.empty() ||
       !layout.logPath.empty())) {
    error = "--hide, --rows, --count and --log go with --layout";
  } else if (!layout.layoutPath.empty() && request.format == ViewFormat::kJson) {
    error = "--layout makes a bulletin, which --json does not take";
  } else if (request.refreshSeconds > 0 && request.format != ViewFormat::kHtml) {
    error = "--refresh goes with --html";
  }
  if (!layout.entryList.empty() && (formatGiven || !layout.layoutPath.empty() ||
                                    layout.maxRows >= 0 || request.refreshSeconds > 0)) {
    error = "--entry takes its layout, rows and form from the publication list";
  }
#ifndef TALVENOR_HAVE_PNG
  if (request.format == ViewFormat::kPng)
    error = "--png is not in this build (it needs libansilove)";
#endif
  return request;
}

int runView(const std::vector<std::string>& args, const ViewEnvironment& environment) {
  std::string error;
  const ViewRequest request = parseViewArguments(args, error);
  if (!error.empty()) return usageError(error);
  if (request.help) {
    platform::writeStdout(kUsage);
    return kExitDone;
  }
  if (request.version) {
    platform::writeStdout(std::string("talvenor-view ") + kVersion + "\n");
    return kExitDone;
  }
  if (outputIsInput(request.input, request.output)) {
    return usageError("-o " + request.output + " names the input file");
  }
  if (!request.layout.layoutPath.empty() &&
      outputIsInput(request.layout.layoutPath, request.output)) {
    return usageError("-o " + request.output + " names the layout file");
  }
  if (!request.layout.entryList.empty() &&
      outputIsInput(request.layout.entryList, request.output)) {
    return usageError("-o " + request.output + " names the publication list");
  }
  try {
    // The page lands where only the viewer's account or root may write, by
    // the same rules as a run's bulletin.
    if (!request.output.empty()) {
      platform::requireTrustedPath(request.output, platform::TrustedPart::kDirectories);
    }
    platform::SystemClock systemClock;
    platform::Clock& clock = environment.clock != nullptr ? *environment.clock : systemClock;
    OutputDestination destination(request.output);
    // An entry of a publication list, the board's own codes and a page that
    // refreshes itself are made as a run publishes them, and their files
    // read in the run's order.
    if (!request.layout.entryList.empty()) {
      writeListEntry(request.layout, request.input, clock, destination);
      return kExitDone;
    }
    if (request.format == ViewFormat::kBoard || request.refreshSeconds > 0) {
      writePublishedForm(request.layout, request.input,
                         writtenForm(request.format, false, request.refreshSeconds), clock,
                         destination);
      return kExitDone;
    }
    ViewSource input = ViewSource::open(request.input);
    if (request.format == ViewFormat::kJson) {
      writeHistoryJsonTo([&input] { return input.channel(); }, destination);
      return kExitDone;
    }
    const bool colour = request.format == ViewFormat::kTerminal &&
                        terminalShowsColour(request.colour, environment.standardOutput);
    const WrittenForm form = writtenForm(request.format, colour, 0);
    if (request.layout.layoutPath.empty()) {
      writeInForm([&input](const BoardCodeFeed& feed) { readBulletinFile(input, feed); }, form,
                  destination);
    } else {
      LayoutBulletin made(
          request.layout, request.input, input, clock, [&request](const Layout& layout) {
            if (request.format == ViewFormat::kAns) {
              refuseWhatFormCannotShow(layout, OutputForm::kAns, request.layout.layoutPath);
            }
          });
      writeInForm([&made](const BoardCodeFeed& feed) { made.make(feed); }, form, destination);
    }
    return kExitDone;
  } catch (const std::exception& failure) {
    // RunFailure from the files, or the JSON writer's own: one line either way.
    report(failure.what());
    return kExitFileFailure;
  }
}

}  // namespace talvenor::view
