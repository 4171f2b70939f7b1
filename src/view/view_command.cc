#include "view/view_command.h"

#include <array>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "bulletin/board_code_output.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/history_json.h"
#include "bulletin/html_output.h"
#include "bulletin/plain_output.h"
#include "bulletin/publication.h"
#include "bulletin/view_output.h"
#include "platform/console_streams.h"
#include "platform/path_trust.h"
#include "platform/process.h"
#include "platform/replacement.h"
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

// Standard output or the -o file: a whole output in one write, or an
// output written as it is made, the file then replaced only once it is all
// written (a failure on the way leaves the old file as it was).
class Destination {
 public:
  explicit Destination(const std::string& path) : path_(path) {}

  void writeWhole(std::string_view bytes) {
    open();
    write(bytes);
    commit();
  }
  void writeHeld(const ViewOutput& held) {
    open();
    held.writeHeld([this](std::string_view bytes) { write(bytes); });
    commit();
  }
  ViewOutput::Writer open() {
    if (!path_.empty()) replacement_.emplace(path_);
    return [this](std::string_view bytes) { write(bytes); };
  }
  void commit() {
    if (replacement_) replacement_->commit();
  }

 private:
  void write(std::string_view bytes) {
    if (replacement_) {
      replacement_->file().writeAll(bytes.data(), bytes.size());
    } else {
      platform::writeStdoutOrFail(bytes);
    }
  }

  const std::string& path_;
  std::optional<platform::ReplacementFile> replacement_;
};

// The bulletin an output reads: every byte of it to the reader and then
// its finish, as often as it is asked.
using BulletinBytes = std::function<void(BulletinCodeReader&)>;

void readBulletinFile(ViewSource& input, BulletinCodeReader& reader) {
  const std::unique_ptr<ByteSource> bytes = input.read();
  std::string block(ViewOutput::kBlockBytes, '\0');
  for (std::size_t n; (n = bytes->fetch(block.data(), block.size())) > 0;) {
    reader.feed(std::string_view(block.data(), n));
  }
  reader.finish();
}

bool showsPage(ViewFormat format, bool colour) {
  return format == ViewFormat::kHtml || format == ViewFormat::kHtmlFragment ||
         format == ViewFormat::kText || (format == ViewFormat::kTerminal && !colour);
}

class NoOutput : public ShownPageOutput {
 public:
  void text(std::string_view) override {}
  void colour(unsigned char) override {}
  void clearScreen() override {}
  void lineEnd() override {}
  void end() override {}
  void beginAgain() override {}
};

// What a first reading finds for an output written as it goes: how many
// clears come before the shown page, and the HTML's title and long runs.
struct Survey {
  long clearsBefore = -1;
  HtmlWriter::Survey html;
};

class Surveyor {
 public:
  Surveyor(ViewFormat format, bool colour, Survey& found) : format_(format), colour_(colour) {
    if (format == ViewFormat::kHtml || format == ViewFormat::kHtmlFragment) {
      html_.emplace(HtmlWriter::Surveying{}, found.html, unused_);
    }
    page_.emplace(html_ ? static_cast<ShownPageOutput&>(*html_) : none_, -1);
  }
  PieceSink& sink() { return *page_; }
  void finish(Survey& found) const {
    if (showsPage(format_, colour_)) found.clearsBefore = page_->clears();
  }

 private:
  ViewFormat format_;
  bool colour_;
  ViewOutput unused_;
  NoOutput none_;
  std::optional<HtmlWriter> html_;
  std::optional<ShownPage> page_;
};

// One output of the bulletin into `out`: held (no survey, the shown page
// begun again at each clear) or written as it goes.
class FormatWriter {
 public:
  FormatWriter(ViewFormat format, bool colour, ViewOutput& out, Survey* found) {
    ShownPageOutput* pageOutput = nullptr;
    switch (format) {
      case ViewFormat::kTerminal:
        if (colour) {
          sink_ = &ansi_.emplace(AnsiWriter::Form::kTerminal, out);
        } else {
          pageOutput = &plain_.emplace(out);
        }
        break;
      case ViewFormat::kText: pageOutput = &plain_.emplace(out); break;
      case ViewFormat::kHtml:
      case ViewFormat::kHtmlFragment:
        pageOutput = &html_.emplace(
            format == ViewFormat::kHtml ? HtmlWriter::Form::kPage : HtmlWriter::Form::kFragment,
            out, found != nullptr ? &found->html : nullptr);
        break;
      case ViewFormat::kAns: sink_ = &ansi_.emplace(AnsiWriter::Form::kAns, out); break;
      case ViewFormat::kPipe: sink_ = &codes_.emplace(BoardCodeWriter::Family::kPipe, out); break;
      case ViewFormat::kCtrlA: sink_ = &codes_.emplace(BoardCodeWriter::Family::kCtrlA, out); break;
      case ViewFormat::kPng:
      case ViewFormat::kBoard:
      case ViewFormat::kJson: throw RunFailure("no bulletin output for this format");
    }
    if (pageOutput != nullptr) {
      sink_ = &page_.emplace(*pageOutput, found != nullptr ? found->clearsBefore : -1);
    }
  }
  PieceSink& sink() { return *sink_; }

 private:
  std::optional<AnsiWriter> ansi_;
  std::optional<BoardCodeWriter> codes_;
  std::optional<HtmlWriter> html_;
  std::optional<PlainWriter> plain_;
  std::optional<ShownPage> page_;
  PieceSink* sink_ = nullptr;
};

// The held output and the survey from one reading: the held output is let
// go once it grows past what is held, and the survey goes on to the end.
class HeldAndSurveyed : public PieceSink {
 public:
  HeldAndSurveyed(PieceSink& held, PieceSink& survey) : held_(&held), survey_(survey) {}
  bool held() const { return held_ != nullptr; }
  void text(std::string_view bytes) override {
    survey_.text(bytes);
    toHeld([&](PieceSink& sink) { sink.text(bytes); });
  }
  void colour(unsigned char attribute) override {
    survey_.colour(attribute);
    toHeld([&](PieceSink& sink) { sink.colour(attribute); });
  }
  void clearScreen() override {
    survey_.clearScreen();
    toHeld([](PieceSink& sink) { sink.clearScreen(); });
  }
  void lineEnd() override {
    survey_.lineEnd();
    toHeld([](PieceSink& sink) { sink.lineEnd(); });
  }
  void end() override {
    survey_.end();
    toHeld([](PieceSink& sink) { sink.end(); });
  }

 private:
  template <typename Piece>
  void toHeld(const Piece& piece) {
    if (held_ == nullptr) return;
    try {
      piece(*held_);
    } catch (const OutputNotHeld&) {
      held_ = nullptr;
    }
  }

  PieceSink* held_;
  PieceSink& survey_;
};

// A bulletin's output: held while it is small, so that it is written in
// one piece once it is whole and nothing can fail any more; otherwise
// written as it is made, after a first reading has surveyed it (and a
// layout has been found within its bound).
void writeBulletin(const BulletinBytes& bulletin, ViewFormat format, bool colour,
                   Destination& destination) {
#ifdef TALVENOR_HAVE_PNG
  if (format == ViewFormat::kPng) {
    // The picture is drawn from the whole .ans form at once.
    ViewOutput ans = ViewOutput::whole();
    AnsiWriter writer(AnsiWriter::Form::kAns, ans);
    BulletinCodeReader reader(writer);
    bulletin(reader);
    destination.writeWhole(pngOfAns(ans.text()));
    return;
  }
#endif
  Survey found;
  {
    ViewOutput held;
    FormatWriter heldWriter(format, colour, held, nullptr);
    Surveyor surveyor(format, colour, found);
    HeldAndSurveyed both(heldWriter.sink(), surveyor.sink());
    BulletinCodeReader reader(both);
    bulletin(reader);
    if (both.held()) {
      destination.writeHeld(held);
      return;
    }
    surveyor.finish(found);
  }
  ViewOutput out(destination.open());
  FormatWriter writer(format, colour, out, &found);
  BulletinCodeReader reader(writer.sink());
  bulletin(reader);
  destination.commit();
}

void writeHistoryJson(ViewSource& input, Destination& destination) {
  try {
    ViewOutput held;
    InputChannel history = input.channel();
    writeHistoryJson(history, held);
    destination.writeHeld(held);
    return;
  } catch (const OutputNotHeld&) {
  }
  // Every line is checked before the first byte is written.
  {
    InputChannel history = input.channel();
    CallerRecord record;
    while (nextHistoryRecord(history, record)) {
    }
  }
  ViewOutput out(destination.open());
  InputChannel history = input.channel();
  writeHistoryJson(history, out);
  destination.commit();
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
    // An entry of a publication list, the board's own codes and a page that
    // refreshes itself are made whole, by the functions a run publishes
    // with.
    if (!request.layout.entryList.empty() || request.format == ViewFormat::kBoard ||
        request.refreshSeconds > 0) {
      Destination whole(request.output);
      whole.writeWhole(request.layout.entryList.empty()
                           ? formOutput(request.layout, request.input,
                                        request.format == ViewFormat::kBoard ? OutputForm::kBoard
                                                                             : OutputForm::kHtml,
                                        request.refreshSeconds, clock)
                           : entryOutput(request.layout, request.input, clock));
      return kExitDone;
    }
    ViewSource input = ViewSource::open(request.input);
    Destination destination(request.output);
    if (request.format == ViewFormat::kJson) {
      writeHistoryJson(input, destination);
      return kExitDone;
    }
    const bool colour = request.format == ViewFormat::kTerminal &&
                        terminalShowsColour(request.colour, environment.standardOutput);
    if (request.layout.layoutPath.empty()) {
      writeBulletin([&](BulletinCodeReader& reader) { readBulletinFile(input, reader); },
                    request.format, colour, destination);
    } else {
      LayoutBulletin made(
          request.layout, request.input, input, clock, [&request](const Layout& layout) {
            if (request.format == ViewFormat::kAns) {
              refuseWhatFormCannotShow(layout, OutputForm::kAns, request.layout.layoutPath);
            }
          });
      writeBulletin([&](BulletinCodeReader& reader) { made.make(reader); }, request.format, colour,
                    destination);
    }
    return kExitDone;
  } catch (const std::exception& failure) {
    // RunFailure from the files, or the JSON writer's own: one line either way.
    report(failure.what());
    return kExitFileFailure;
  }
}

}  // namespace talvenor::view
