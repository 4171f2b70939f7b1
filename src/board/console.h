#pragma once

// The operator's console: a phase title per stage of the run. On a terminal
// it clears the screen, puts the title on row 10 in its colour (PC text
// palette colours, mapped to ANSI), and restores the default colour when the
// run ends. Anywhere else (a log file, a pipe) it writes the plain text
// only, one line per line.

#include <functional>
#include <string>
#include <string_view>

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

class Console {
 public:
  using Output = std::function<void(std::string_view)>;

  Console(bool terminal, Output output);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void showPhase(std::string_view title, Colour colour);
  void setColour(Colour colour);
  void writeLine(std::string_view text);
  // Writes the text, then moves to the next 14-column print zone.
  void writeThenNextZone(std::string_view text);
  // A screen is complete: on a terminal, where the operator watches the
  // stages go by, it goes out now. Elsewhere output is held until flush()
  // or a full buffer, so a long log's screens go out in large pieces.
  void present();
  // Puts back the terminal's default colour and hands out what is held.
  void finish();
  void flush();

 private:
  void emit(std::string_view bytes);
  void writeText(std::string_view text);

  bool terminal_;
  Output output_;
  std::string held_;
  std::size_t column_ = 0;  // bytes since the last line end
  bool colourChanged_ = false;
};

}  // namespace talvenor
