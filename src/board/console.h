#pragma once

// The operator's console: a phase title per stage of the run. On a terminal
// it clears the screen, puts the title on row 10 in its colour (PC text
// palette colours, mapped to ANSI), and restores the default colour when the
// run ends. Anywhere else (a log file, a pipe) it writes the plain text
// only, one line per line, byte for byte but for what a terminal showing
// the file would obey: a control byte of a line (an LF or ESC of a caller
// log's line) is "?", and so is the second byte of a pair C2 80-9F
// (text::appendCallerBytes).
//
// Text from the caller log reaches a terminal as the board's code page
// shows it, never as a control: every byte is one glyph of code page 437 in
// UTF-8 where the locale is UTF-8; in any other locale the terminal's
// character set is unknown, so printable ASCII is shown as it is and every
// other byte as "?".

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "textio/caller_bytes.h"

namespace talvenor {

// The 16 foreground colours of the PC text palette, by their palette
// numbers.
enum class Colour {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// What the console's stream is and takes.
struct ConsoleStream {
  // A person watches: screens go out at once, caller text is shown safely.
  bool terminal = false;
  bool colour = false;  // colour sequences
  bool cursor = false;  // clearing the screen and placing the title
  bool utf8 = false;    // the terminal's locale is UTF-8
  // The null device: whatever is written there is gone, so nothing is.
  bool discarded = false;

  // A terminal with every sequence and a UTF-8 locale.
  static ConsoleStream fullTerminal() { return {true, true, true, true}; }
  // For standard output: `terminal` tells whether it is one, `environment`
  // gives a variable's value (empty when unset). On a terminal NO_COLOR
  // (set and not empty) turns colour off and TERM=dumb every sequence; the
  // first of LC_ALL, LC_CTYPE and LANG that is set and not empty is the
  // locale, UTF-8 when it names UTF-8 or utf8 in any letter case.
  static ConsoleStream forStandardOutput(
      bool terminal, const std::function<std::string(const char*)>& environment);
};

class Console {
 public:
  using Output = std::function<void(std::string_view)>;
  // Takes the bytes of a held block over, leaving the string empty (with
  // room to fill again, where it has some to give).
  using BlockOutput = std::function<void(std::string&)>;

  // `terminal` as ConsoleStream::fullTerminal(), else plain lines.
  Console(bool terminal, Output output);
  Console(ConsoleStream stream, Output output);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Held output goes out through `output` from now on: handed over, not
  // copied.
  void setBlockOutput(BlockOutput output) { blockOutput_ = std::move(output); }
  // Whether nothing written reaches anyone (the null device): a stage need
  // not even build its screens.
  bool discards() const { return stream_.discarded; }

  void showPhase(std::string_view title, Colour colour) {
    if (stream_.discarded) return;
    if (stream_.terminal || stream_.cursor) {
      showPhaseOnTerminal(title, colour);
      return;
    }
    setColour(colour);
    writeLine(title);
  }
  // The phase screen, then in `textColour` an empty line and `text`: the
  // screen a stage shows for each of many lines. To a file or a pipe it is
  // three plain lines, put in the held output in one step.
  void showPhaseWithLine(std::string_view title, Colour colour, Colour textColour,
                         std::string_view text) {
    if (stream_.discarded) return;
    if (stream_.terminal || stream_.cursor || stream_.colour) {
      showPhase(title, colour);
      setColour(textColour);
      writeLine("");
      writeLine(text);
      return;
    }
    writePlainLines(title, text);
  }
  void setColour(Colour colour) {
    if (stream_.colour) emitColour(colour);
  }
  // Plain lines (a file or a pipe, the many PROCESSING screens of a long
  // log) go straight into the held output.
  void writeLine(std::string_view text) {
    if (stream_.discarded) return;
    if (stream_.terminal) {
      writeLineOnTerminal(text);
      return;
    }
    text::appendCallerBytes(held_, text);
    held_ += '\n';
    column_ = 0;
    if (held_.size() >= kHoldLimit) flush();
  }
  // Writes the text, then moves to the next 14-column print zone.
  void writeThenNextZone(std::string_view text);
  // A screen is complete: on a terminal, where the operator watches the
  // stages go by, it goes out now. Elsewhere output is held until flush()
  // or a full buffer, so a long log's screens go out in large pieces.
  //
  // Screens that come faster than the eye can follow cost a terminal write
  // each for nothing, so on a terminal, and only there, at most
  // kScreensPerSecond are drawn: a screen that comes sooner waits, and the
  // next one replaces it (it would take its place at once anyway). The
  // one still waiting goes out with whatever comes next, so the last screen
  // of a stage is always drawn.
  static constexpr int kScreensPerSecond = 30;
  void present() {
    if (stream_.terminal) presentOnTerminal();
  }
  // Whether a screen presented now would go out at once: always to a file
  // or a pipe, on a terminal only when the pace above lets it be drawn. A
  // stage with screens to spare builds one only then, and its last one
  // always, so that screens no one would see cost nothing.
  //
  // A long log offers screens far faster than they are drawn, and reading
  // the clock for each would cost more than the rest of a line's work, so
  // it is read only for every kOffersPerTick-th screen offered since the
  // last one drawn: a screen is drawn at most that many logon lines late.
  static constexpr int kOffersPerTick = 16;
  bool screenDue() {
    if (!stream_.terminal || !drawnAt_) return true;
    if (++offersSinceTick_ < kOffersPerTick) return false;
    offersSinceTick_ = 0;
    return ticks_() - *drawnAt_ >= kScreenInterval;
  }
  // The clock that paces the screens on a terminal (a steady clock; tests
  // give their own).
  using Ticks = std::function<std::chrono::steady_clock::time_point()>;
  void setTicks(Ticks ticks) { ticks_ = std::move(ticks); }
  // Puts back the terminal's default colour and hands out what is held.
  void finish();
  void flush();

 private:
  // Written to a file or a pipe, the screens go out in pieces of this size
  // rather than a write per line.
  static constexpr std::size_t kHoldLimit = 256 * 1024;
  static constexpr auto kScreenInterval =
      std::chrono::steady_clock::duration(std::chrono::seconds(1)) / kScreensPerSecond;

  // `title`, an empty line and `text`, each ended, as showPhaseWithLine
  // gives them away from a terminal.
  void writePlainLines(std::string_view title, std::string_view text);
  void showPhaseOnTerminal(std::string_view title, Colour colour);
  void emitColour(Colour colour);
  void writeLineOnTerminal(std::string_view text);
  void presentOnTerminal();
  void emit(std::string_view bytes);
  void writeText(std::string_view text);

  ConsoleStream stream_;
  Output output_;
  BlockOutput blockOutput_;
  std::string held_;
  std::size_t column_ = 0;  // bytes since the last line end
  bool colourChanged_ = false;
  // Where in held_ the newest screen begins; on a terminal nothing before
  // it would be seen.
  std::size_t screenStart_ = 0;
  Ticks ticks_ = [] { return std::chrono::steady_clock::now(); };
  std::optional<std::chrono::steady_clock::time_point> drawnAt_;
  int offersSinceTick_ = 0;
};

}  // namespace talvenor
