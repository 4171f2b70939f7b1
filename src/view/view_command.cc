#include "view/view_command.h"

#include <array>
#include <utility>

#include "bulletin/board_code_output.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/history_json.h"
#include "bulletin/html_output.h"
#include "bulletin/plain_output.h"
#include "platform/path_trust.h"
#include "platform/platform.h"
#include "platform/run_failure.h"
#include "textio/cp437.h"
#include "textio/input_channel.h"
#include "textio/message_line.h"
#include "version.h"
#include "view/view_input.h"
#ifdef TALVENOR_HAVE_PNG
#include "bulletin/png_output.h"
#endif

namespace talvenor::view {

// The outputs and the layouts are the bulletin layer's, shared with the run.
using namespace bulletin;

const char* const kUsage =
    "usage: talvenor-view [OUTPUT] [--color | --no-color] [-o FILE] BULLETIN\n"
    "       talvenor-view --layout FILE [--hide NAME]... [--rows N] [--count FILE]\n"
    "                     [--log FILE] [OUTPUT] [--color | --no-color] [-o FILE]\n"
    "                     MORVELT.TMP\n"
    "       talvenor-view --json [-o FILE] MORVELT.TMP\n"
    "The input is a regular file of at most 64 MB, or - for standard input.\n"
    "outputs:\n"
    "  --terminal        for a UTF-8 terminal: ANSI colours, UTF-8 glyphs (default)\n"
    "  --html            a self-contained HTML page\n"
    "  --html-fragment   one <pre> element for a board's own web page\n"
    "  --ans             an ANSI file for a code page 437 terminal, its bytes kept\n"
    "  --pipe            pipe colour codes (|00-|23, |CL)\n"
    "  --ctrl-a          Ctrl-A colour codes\n"
    "  --text            plain UTF-8 text without colours\n"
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
    "  -o FILE           write FILE in one step instead of standard output\n"
    "  --output FILE     the same as -o FILE\n"
#ifdef _WIN32
    "  -h, --help, /?    show this text\n"
#else
    "  -h, --help        show this text\n"
#endif
    "  -V, --version     show the version\n";

namespace {

constexpr std::array<std::pair<std::string_view, ViewFormat>, 9> kFormatOptions = {{
    {"--terminal", ViewFormat::kTerminal},
    {"--html", ViewFormat::kHtml},
    {"--html-fragment", ViewFormat::kHtmlFragment},
    {"--ans", ViewFormat::kAns},
    {"--pipe", ViewFormat::kPipe},
    {"--ctrl-a", ViewFormat::kCtrlA},
    {"--text", ViewFormat::kText},
    {"--png", ViewFormat::kPng},
    {"--json", ViewFormat::kJson},
}};

void writeOutput(const std::string& path, const std::string& bytes) {
  if (path.empty()) {
    platform::writeStdoutOrFail(bytes);
    return;
  }
  platform::ReplacementFile replacement(path);
  replacement.file().writeAll(bytes.data(), bytes.size());
  replacement.commit();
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

// A bulletin's bytes in one of the bulletin outputs (every format but JSON).
std::string renderBulletin(std::string_view bytes, ViewFormat format, bool colour) {
  const std::vector<BulletinPiece> pieces = readBulletinCodes(bytes);
  switch (format) {
    case ViewFormat::kTerminal: return colour ? terminalText(pieces) : plainText(pieces);
    case ViewFormat::kHtml: return htmlPage(pieces);
    case ViewFormat::kHtmlFragment: return htmlFragment(pieces);
    case ViewFormat::kAns: return ansFile(pieces);
    case ViewFormat::kPipe: return pipeCodes(pieces);
    case ViewFormat::kCtrlA: return ctrlACodes(pieces);
    case ViewFormat::kText: return plainText(pieces);
#ifdef TALVENOR_HAVE_PNG
    case ViewFormat::kPng: return pngImage(pieces);
#else
    case ViewFormat::kPng: break;
#endif
    case ViewFormat::kJson: break;
  }
  throw RunFailure("no bulletin output for this format");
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
  if (layout.layoutPath.empty() && (!layout.hiddenNames.empty() || layout.maxRows >= 0 ||
                                    !layout.countPath.empty() || !layout.logPath.empty())) {
    error = "--hide, --rows, --count and --log go with --layout";
  } else if (!layout.layoutPath.empty() && request.format == ViewFormat::kJson) {
    error = "--layout makes a bulletin, which --json does not take";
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
  try {
    // The page lands where only the viewer's account or root may write, by
    // the same rules as a run's bulletin.
    if (!request.output.empty()) {
      platform::requireTrustedPath(request.output, platform::TrustedPart::kDirectories);
    }
    std::string out;
    std::string input = readViewInput(request.input);
    if (request.format == ViewFormat::kJson) {
      InputChannel history = InputChannel::fromBytes(std::move(input), inputName(request.input));
      out = historyJson(history);
    } else {
      const bool colour = request.format == ViewFormat::kTerminal &&
                          terminalShowsColour(request.colour, environment.standardOutput);
      platform::SystemClock systemClock;
      platform::Clock& clock = environment.clock != nullptr ? *environment.clock : systemClock;
      const std::string bulletin =
          request.layout.layoutPath.empty()
              ? std::move(input)
              : layoutBulletin(request.layout, std::move(input), request.input, clock,
                               [&request](const Layout& layout) {
                                 // A .ans file is read by terminals that act
                                 // on its control bytes.
                                 if (request.format == ViewFormat::kAns) {
                                   layout.refuseBytesNotShown(
                                       [](unsigned char b) { return cp437ByteShowsAsGlyph(b); },
                                       request.layout.layoutPath, "a .ans file");
                                 }
                               });
      out = renderBulletin(bulletin, request.format, colour);
    }
    writeOutput(request.output, out);
    return kExitDone;
  } catch (const std::exception& failure) {
    // RunFailure from the files, or the JSON writer's own: one line either way.
    report(failure.what());
    return kExitFileFailure;
  }
}

}  // namespace talvenor::view
