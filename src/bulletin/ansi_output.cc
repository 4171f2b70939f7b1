/*
 * Turns bulletin pieces into ANSI escape sequences, with the text in UTF-8 for a terminal or in
 * code page 437 bytes for an .ans file. A colour piece only sets the wanted colour; the next text
 * or clear compares it with the shown one and writes a sequence if they differ. A line end resets
 * the shown colour but not the wanted one, so a colour carries over to the next line's text.
 */
#include "bulletin/ansi_output.h"

#include "board/ansi_colour.h"
#include "bulletin/pc_colour.h"
#include "textio/cp437.h"

namespace talvenor::bulletin {
namespace {

constexpr const char* kReset = "\x1b[0m";

// For attribute 0x8C the foreground 12 gives 91 and the background 8 gives 100 + 0, so the
// parameters are "0;91;100".
std::string terminalSgr(unsigned char attribute) {
  const int fg = PcColour::foreground(attribute);
  const int bg = PcColour::background(attribute);
  return "\x1b[0;" + std::to_string(ansiForeground(fg)) + ";" +
         std::to_string((isBright(bg) ? 100 : 40) + ansiNumber(bg)) + "m";
}

// The leading 0 is needed because 30 to 47 alone would leave on the bold or blink of the colour
// before. 0x8C gives "0;1;5;31;40".
std::string ansSgr(unsigned char attribute) {
  const int fg = PcColour::foreground(attribute);
  const int bg = PcColour::background(attribute);
  std::string sgr = "\x1b[0;";
  if (isBright(fg)) sgr += "1;";
  if (isBright(bg)) sgr += "5;";
  return sgr + std::to_string(30 + ansiNumber(fg)) + ";" + std::to_string(40 + ansiNumber(bg)) +
         "m";
}

}  // namespace

// A colour code takes effect at the next text or clear, so the sequences
// follow what is shown rather than every code.
void AnsiWriter::showColour() {
  // After a reset shownColour_ still holds the old value, so shown_ is tested too; otherwise a
  // colour carried over a line end would not be written again.
  if (wanted_ && (!shown_ || shownColour_ != wantedColour_)) {
    out_.bytes() += form_ == Form::kTerminal ? terminalSgr(wantedColour_) : ansSgr(wantedColour_);
    shown_ = true;
    shownColour_ = wantedColour_;
  }
}

void AnsiWriter::resetColour() {
  if (shown_) out_.bytes() += kReset;
  shown_ = false;
}

void AnsiWriter::text(std::string_view bytes) {
  showColour();
  if (form_ == Form::kTerminal) {
    appendCp437AsUtf8(out_.bytes(), bytes);
  } else {
    appendCp437Shown(out_.bytes(), bytes);
  }
  endsLine_ = false;
  out_.spill();
}

void AnsiWriter::clearScreen() {
  showColour();  // the screen clears to the background in effect
  out_.bytes() += "\x1b[2J\x1b[1;1H";
  endsLine_ = false;
}

void AnsiWriter::lineEnd() {
  resetColour();
  out_.bytes() += form_ == Form::kTerminal ? "\n" : "\r\n";
  endsLine_ = true;
  out_.spill();
}

void AnsiWriter::end() {
  resetColour();
  // A terminal's last line gets its line end; an .ans file keeps the
  // bulletin's.
  if (form_ == Form::kTerminal && !endsLine_) out_.bytes() += "\n";
  out_.finish();
}

namespace {

std::string written(const std::vector<BulletinPiece>& pieces, AnsiWriter::Form form) {
  ViewOutput out = ViewOutput::whole();
  AnsiWriter writer(form, out);
  sendPieces(pieces, writer);
  return out.text();
}

}  // namespace

std::string terminalText(const std::vector<BulletinPiece>& pieces) {
  return written(pieces, AnsiWriter::Form::kTerminal);
}

std::string ansFile(const std::vector<BulletinPiece>& pieces) {
  return written(pieces, AnsiWriter::Form::kAns);
}

bool terminalShowsColour(ColourChoice choice, const ConsoleStream& standardOutput) {
  if (choice != ColourChoice::kAuto) return choice == ColourChoice::kAlways;
  return standardOutput.colour;
}

}  // namespace talvenor::bulletin
