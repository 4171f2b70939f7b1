#pragma once

// A bulletin's board codes written in an output form, for the viewer and
// for a run's publications alike. The output is held while it is small, so
// that it is written in one piece once it is whole and nothing can fail any
// more; a larger one is written as it is made, after a first reading has
// surveyed it (and a layout has been found within its bound). No output but
// a picture is ever whole in memory, however long the bulletin.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bulletin/view_output.h"
#include "platform/replacement.h"
#include "textio/input_channel.h"

namespace talvenor::bulletin {

// What an entry writes: the board's own "@X" codes, as the bulletin holds
// them, or what an output makes of them.
enum class OutputForm { kBoard, kPipe, kCtrlA, kAns, kText, kHtml, kHtmlFragment, kJson, kPng };

// Standard output (no path), or a file replaced in one step once it is all
// written: a failure on the way leaves the old file as it was; or a text in
// memory, for a caller that wants the output so.
class OutputDestination {
 public:
  explicit OutputDestination(std::string path) : path_(std::move(path)) {}
  static OutputDestination into(std::string& text) {
    OutputDestination destination{std::string()};
    destination.text_ = &text;
    return destination;
  }

  void writeWhole(std::string_view bytes);
  void writeHeld(const ViewOutput& held);
  // Written as it goes, then committed.
  ViewOutput::Writer open();
  void commit();

 private:
  void write(std::string_view bytes);

  std::string path_;
  std::string* text_ = nullptr;
  std::optional<platform::ReplacementFile> replacement_;
};

// Every byte of a bulletin's board codes to `feed`, made again each time
// it is called; the output tells the end itself.
using BoardCodeFeed = std::function<void(std::string_view)>;
using BoardCodeBytes = std::function<void(const BoardCodeFeed& feed)>;

struct WrittenForm {
  OutputForm form = OutputForm::kBoard;  // any but json
  int refreshSeconds = 0;                // html: the page loads itself again that often
  // ANSI colours and UTF-8 glyphs for a terminal, in place of `form`.
  bool colourTerminal = false;
};

void writeInForm(const BoardCodeBytes& bulletin, const WrittenForm& form,
                 OutputDestination& destination);

// The history as JSON, held while it is small; a longer history has every
// line checked before the first byte is written. Each call of `history`
// gives a channel over it from its start.
void writeHistoryJsonTo(const std::function<InputChannel()>& history,
                        OutputDestination& destination);

}  // namespace talvenor::bulletin
