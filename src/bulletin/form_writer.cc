/*
 * Turns a bulletin's board codes, or the caller history, into bytes and sends them to a text, a
 * file or standard output. In writeInForm a BulletinCodeReader drives a chain of sinks, which fill
 * a ViewOutput. The first attempt collects everything there, and OutputNotHeld signals that it
 * grew too large. The source is then read again from its start, this time with the ViewOutput
 * passing its bytes on to the opened destination. The source must therefore give the same bytes on
 * each reading, and a destination written as it goes needs open, then the bytes, then commit.
 */
#include "bulletin/form_writer.h"

#include "bulletin/ansi_output.h"
#include "bulletin/board_code_output.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/history_json.h"
#include "bulletin/html_output.h"
#include "bulletin/plain_output.h"
#include "platform/console_streams.h"
#include "platform/run_failure.h"
#ifdef TALVENOR_HAVE_PNG
#include "bulletin/png_output.h"
#endif

namespace talvenor::bulletin {

void OutputDestination::writeWhole(std::string_view bytes) {
  open();
  write(bytes);
  commit();
}

void OutputDestination::writeHeld(const ViewOutput& held) {
  open();
  held.writeHeld([this](std::string_view bytes) { write(bytes); });
  commit();
}

// The returned writer keeps a pointer to this destination, which must neither move nor go away
// while the writer is in use. An empty path makes no replacement file.
ViewOutput::Writer OutputDestination::open() {
  if (!path_.empty()) replacement_.emplace(path_);
  return [this](std::string_view bytes) { write(bytes); };
}

// Does nothing for standard output or a text in memory, whose bytes have already been delivered. A
// file needs this call to take the place of the old one.
void OutputDestination::commit() {
  if (replacement_) replacement_->commit();
}

// The text in memory comes first, then the replacement file. With neither, the bytes go to
// standard output, so a destination with a path must be opened before anything is written.
void OutputDestination::write(std::string_view bytes) {
  if (text_ != nullptr) {
    text_->append(bytes);
  } else if (replacement_) {
    replacement_->file().writeAll(bytes.data(), bytes.size());
  } else {
    platform::writeStdoutOrFail(bytes);
  }
}

namespace {

// The forms that show only the page after the last clear.
bool showsPage(const WrittenForm& form) {
  return !form.colourTerminal &&
         (form.form == OutputForm::kHtml || form.form == OutputForm::kHtmlFragment ||
          form.form == OutputForm::kText);
}

bool isHtml(const WrittenForm& form) {
  return !form.colourTerminal &&
         (form.form == OutputForm::kHtml || form.form == OutputForm::kHtmlFragment);
}

// Lets Surveyor run a ShownPage, and so count clears, for forms that have no HTML to survey.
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
  Surveyor(const WrittenForm& form, Survey& found) : form_(form) {
    if (isHtml(form)) html_.emplace(HtmlWriter::Surveying{}, found.html, unused_);
    // Built last because it keeps to the HTML writer or to none_, both of which must exist first.
    page_.emplace(html_ ? static_cast<ShownPageOutput&>(*html_) : none_, -1);
  }
  PieceSink& sink() { return *page_; }
  void finish(Survey& found) const {
    // Other forms keep -1. The count is final only after the whole bulletin has been read: with
    // two clears it becomes 2, and the second reading then shows what follows the second one.
    if (showsPage(form_)) found.clearsBefore = page_->clears();
  }

 private:
  const WrittenForm& form_;
  ViewOutput unused_;
  NoOutput none_;
  std::optional<HtmlWriter> html_;
  std::optional<ShownPage> page_;
};

// One output of the bulletin into `out`: held (no survey, the shown page
// begun again at each clear) or written as it goes.
class FormatWriter {
 public:
  FormatWriter(const WrittenForm& form, ViewOutput& out, Survey* found) {
    ShownPageOutput* pageOutput = nullptr;
    if (form.colourTerminal) {
      sink_ = &ansi_.emplace(AnsiWriter::Form::kTerminal, out);
      return;
    }
    switch (form.form) {
      case OutputForm::kText: pageOutput = &plain_.emplace(out); break;
      case OutputForm::kHtml:
      case OutputForm::kHtmlFragment:
        pageOutput = &html_.emplace(
            form.form == OutputForm::kHtml ? HtmlWriter::Form::kPage : HtmlWriter::Form::kFragment,
            out, found != nullptr ? &found->html : nullptr, form.refreshSeconds);
        break;
      case OutputForm::kAns: sink_ = &ansi_.emplace(AnsiWriter::Form::kAns, out); break;
      case OutputForm::kPipe: sink_ = &codes_.emplace(BoardCodeWriter::Family::kPipe, out); break;
      case OutputForm::kCtrlA: sink_ = &codes_.emplace(BoardCodeWriter::Family::kCtrlA, out); break;
      // A picture also ends here in a build without PNG support. writeInForm makes its first
      // FormatWriter before it opens the destination, so the failure leaves that untouched.
      case OutputForm::kBoard:
      case OutputForm::kPng:
      case OutputForm::kJson: throw RunFailure("no bulletin output for this form");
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
  // Points into one of the optionals above, so a copied or moved FormatWriter would still write
  // through the old object.
  PieceSink* sink_ = nullptr;
};

// The held output and the survey from one reading: the held output is let
// go once it grows past what is held, and the survey goes on to the end.
class HeldAndSurveyed : public PieceSink {
 public:
  HeldAndSurveyed(PieceSink& held, PieceSink& survey) : held_(&held), survey_(survey) {}
  bool held() const { return held_ != nullptr; }
  void text(std::string_view bytes) override {
    // The survey gets each piece first, so it also has the piece on which the held output gives
    // up.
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
      // From here on the held writer gets nothing more. Its output is incomplete, and held() tells
      // the caller not to use it.
      held_ = nullptr;
    }
  }

  PieceSink* held_;
  PieceSink& survey_;
};

void readInto(const BoardCodeBytes& bulletin, PieceSink& sink) {
  BulletinCodeReader reader(sink);
  bulletin([&reader](std::string_view bytes) { reader.feed(bytes); });
  reader.finish();
}

// The board's own codes are the bulletin's bytes as they stand.
void writeBoardCodes(const BoardCodeBytes& bulletin, OutputDestination& destination) {
  {
    ViewOutput held;
    bool holding = true;
    bulletin([&](std::string_view bytes) {
      // A feed can't be stopped early, so the remaining bytes are passed over until the bulletin
      // ends.
      if (!holding) return;
      held.bytes() += bytes;
      try {
        held.spill();
      } catch (const OutputNotHeld&) {
        holding = false;
        held.dropHeld();
      }
    });
    if (holding) {
      try {
        // Finishing can still find the output too large, which leads to the second reading below
        // just as a failed spill does.
        held.finish();
        destination.writeHeld(held);
        return;
      } catch (const OutputNotHeld&) {
      }
    }
  }
  // Opened only after one complete reading, so a bulletin that fails during that reading leaves
  // the destination as it was.
  ViewOutput out(destination.open());
  bulletin([&out](std::string_view bytes) {
    out.bytes() += bytes;
    out.spill();
  });
  out.finish();
  destination.commit();
}

}  // namespace

// A small output takes one reading, a larger one two, and an HTML page with a long title up to
// three. The board form and the picture have paths of their own.
void writeInForm(const BoardCodeBytes& bulletin, const WrittenForm& form,
                 OutputDestination& destination) {
  if (!form.colourTerminal && form.form == OutputForm::kBoard) {
    writeBoardCodes(bulletin, destination);
    return;
  }
#ifdef TALVENOR_HAVE_PNG
  if (!form.colourTerminal && form.form == OutputForm::kPng) {
    // The picture is drawn from the whole .ans form at once.
    ViewOutput ans = ViewOutput::whole();
    AnsiWriter writer(AnsiWriter::Form::kAns, ans);
    readInto(bulletin, writer);
    destination.writeWhole(pngOfAns(ans.text()));
    return;
  }
#endif
  // Declared outside the block because the later readings use it after the held output and the
  // surveyor are gone.
  Survey found;
  {
    ViewOutput held;
    FormatWriter heldWriter(form, held, nullptr);
    Surveyor surveyor(form, found);
    HeldAndSurveyed both(heldWriter.sink(), surveyor.sink());
    readInto(bulletin, both);
    // Asked only after the reading has ended, since even the last piece can make the output too
    // large.
    if (both.held()) {
      destination.writeHeld(held);
      return;
    }
    surveyor.finish(found);
  }
  ViewOutput out(destination.open());
  if (found.html.longTitle && !form.colourTerminal && form.form == OutputForm::kHtml) {
    // A banner too long to hold: its title is read again on its own.
    out.bytes() += pageHeadBefore(form.refreshSeconds);
    HtmlTitleWriter title(found.html, out);
    ShownPage page(title, found.clearsBefore);
    try {
      // Ended breaks off this reading from inside the bulletin's feed. A title that runs to the
      // end of the bulletin returns normally, and both ways go on to the rest of the head.
      readInto(bulletin, page);
    } catch (const HtmlTitleWriter::Ended&) {
    }
    out.bytes() += pageHeadAfter();
  }
  // Uses the same ViewOutput as the title above, so the page's bytes follow the head in order.
  FormatWriter writer(form, out, &found);
  readInto(bulletin, writer.sink());
  destination.commit();
}

void writeHistoryJsonTo(const std::function<InputChannel()>& history,
                        OutputDestination& destination) {
  try {
    ViewOutput held;
    // Each attempt asks for a new channel, because the one before it has been read part or all of
    // the way.
    InputChannel records = history();
    writeHistoryJson(records, held);
    destination.writeHeld(held);
    return;
  } catch (const OutputNotHeld&) {
  }
  // Every line is checked before the first byte is written.
  {
    InputChannel records = history();
    CallerRecord record;
    // The records are dropped. The loop is there for the failure that a bad line raises while the
    // destination is still unopened.
    while (nextHistoryRecord(records, record)) {
    }
  }
  ViewOutput out(destination.open());
  InputChannel records = history();
  writeHistoryJson(records, out);
  destination.commit();
}

}  // namespace talvenor::bulletin
