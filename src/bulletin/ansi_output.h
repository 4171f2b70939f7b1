#pragma once

// A bulletin as ANSI escape sequences: for a terminal (UTF-8 glyphs, bright
// backgrounds) or as a .ans file for boards and terminals that show raw
// ANSI (the code page 437 bytes kept, bright foregrounds as bold and
// backgrounds of 8 or more as blink, the way ANSI.SYS shows them).

#include <string>
#include <vector>

#include "board/console.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/view_output.h"

namespace talvenor::bulletin {

// Colours, then the default colour again before every line end, so that a
// terminal never fills a new line with a row's background.
std::string terminalText(const std::vector<BulletinPiece>& pieces);

// For a code page 437 terminal, which reads the bytes as they are (a UTF-8
// terminal takes terminalText). Lines end with CR LF as in the bulletin.
// A control byte of the text that a terminal would act on (ESC, which
// would start a sequence, a byte 26, which ends the file for an ANSI
// reader, BEL and the rest of cp437ByteShowsAsGlyph) is written as "?".
std::string ansFile(const std::vector<BulletinPiece>& pieces);

// Either of them as the pieces come.
class AnsiWriter : public PieceSink {
 public:
  enum class Form { kTerminal, kAns };
  AnsiWriter(Form form, ViewOutput& out) : form_(form), out_(out) {}
  void text(std::string_view bytes) override;
  void colour(unsigned char attribute) override {
    wanted_ = true;
    wantedColour_ = attribute;
    endsLine_ = false;
  }
  void clearScreen() override;
  void lineEnd() override;
  void end() override;

 private:
  void showColour();
  void resetColour();

  Form form_;
  ViewOutput& out_;
  bool wanted_ = false;
  unsigned char wantedColour_ = 0;
  bool shown_ = false;
  unsigned char shownColour_ = 0;
  bool endsLine_ = true;  // the last piece was a line end, or there was none
};

// Whether the terminal output shows colours: forced either way by an
// option, otherwise where standard output takes them as talvenor's console
// does (only on a terminal, and never with NO_COLOR set to a non-empty
// value or with TERM=dumb).
enum class ColourChoice { kAuto, kAlways, kNever };
bool terminalShowsColour(ColourChoice choice, const ConsoleStream& standardOutput);

}  // namespace talvenor::bulletin
