#include "view/view_command.h"

#include <functional>
#include <memory>
#include <optional>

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

namespace {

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

int runView(const std::vector<std::string>& args, const ViewEnvironment& environment) {
  std::string error;
  const ViewRequest request = parseViewArguments(args, error);
  if (!error.empty()) return usageError(error);
  if (request.help) {
    platform::writeStdout(viewUsage());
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
