#include "bulletin/ansi_output.h"

#include "board/ansi_colour.h"
#include "bulletin/pc_colour.h"
#include "textio/cp437.h"

namespace talvenor::bulletin {
namespace {

constexpr const char* kReset = "\x1b[0m";

std::string terminalSgr(unsigned char attribute) {
  const int fg = PcColour::foreground(attribute);
  const int bg = PcColour::background(attribute);
  return "\x1b[0;" + std::to_string(ansiForeground(fg)) + ";" +
         std::to_string((isBright(bg) ? 100 : 40) + ansiNumber(bg)) + "m";
}

std::string ansSgr(unsigned char attribute) {
  const int fg = PcColour::foreground(attribute);
  const int bg = PcColour::background(attribute);
  std::string sgr = "\x1b[0;";
  if (isBright(fg)) sgr += "1;";
  if (isBright(bg)) sgr += "5;";
  return sgr + std::to_string(30 + ansiNumber(fg)) + ";" + std::to_string(40 + ansiNumber(bg)) +
         "m";
}

struct AnsiForm {
  std::string (*sgr)(unsigned char);
  void (*appendText)(std::string& out, const std::string& text);
  const char* lineEnd;
  bool endsLastLine;  // a last line without its line end gets one
};

void appendGlyphs(std::string& out, const std::string& text) { appendCp437AsUtf8(out, text); }

void appendAnsBytes(std::string& out, const std::string& text) { appendCp437Shown(out, text); }

// A colour code takes effect at the next text or clear, so the sequences
// follow what is shown rather than every code.
std::string writeAnsi(const std::vector<BulletinPiece>& pieces, const AnsiForm& form) {
  std::string out;
  bool wanted = false;
  unsigned char wantedColour = 0;
  bool shown = false;
  unsigned char shownColour = 0;
  const auto showColour = [&] {
    if (wanted && (!shown || shownColour != wantedColour)) {
      out += form.sgr(wantedColour);
      shown = true;
      shownColour = wantedColour;
    }
  };
  const auto resetColour = [&] {
    if (shown) out += kReset;
    shown = false;
  };
  for (const BulletinPiece& piece : pieces) {
    switch (piece.kind) {
      case BulletinPiece::Kind::kColour:
        wanted = true;
        wantedColour = piece.colour;
        break;
      case BulletinPiece::Kind::kText:
        showColour();
        form.appendText(out, piece.text);
        break;
      case BulletinPiece::Kind::kClearScreen:
        showColour();  // the screen clears to the background in effect
        out += "\x1b[2J\x1b[1;1H";
        break;
      case BulletinPiece::Kind::kLineEnd:
        resetColour();
        out += form.lineEnd;
        break;
    }
  }
  resetColour();
  if (form.endsLastLine && !endsWithLineEnd(pieces)) out += form.lineEnd;
  return out;
}

}  // namespace

std::string terminalText(const std::vector<BulletinPiece>& pieces) {
  return writeAnsi(pieces, {terminalSgr, appendGlyphs, "\n", true});
}

std::string ansFile(const std::vector<BulletinPiece>& pieces) {
  return writeAnsi(pieces, {ansSgr, appendAnsBytes, "\r\n", false});
}

bool terminalShowsColour(ColourChoice choice, const ConsoleStream& standardOutput) {
  if (choice != ColourChoice::kAuto) return choice == ColourChoice::kAlways;
  return standardOutput.colour;
}

}  // namespace talvenor::bulletin
