/*
 * Writes bulletin pieces as pipe codes or Ctrl-A codes into the output it is given. A colour is
 * written as soon as its piece comes, even when no text follows. The pipe family also remembers
 * the foreground, because its text handling repeats that code to break up text that would read as
 * one.
 */
#include "bulletin/board_code_output.h"

#include "board/ansi_colour.h"
#include "bulletin/pc_colour.h"
#include "textio/cp437.h"

namespace talvenor::bulletin {
namespace {

bool isDigitOrLetter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Takes 0 to 99 only; 7 gives "07".
std::string twoDigits(int n) {
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string pipeForeground(int colour) { return "|" + twoDigits(colour); }

// Indexed by the ANSI number, not the PC one: PC colour 14 has ANSI number 3, hence Y.
constexpr char kForegroundLetter[] = "KRGYBMCW";

void ctrlACode(std::string& out, char c) {
  out += '\x01';
  out += c;
}

std::string written(const std::vector<BulletinPiece>& pieces, BoardCodeWriter::Family family) {
  ViewOutput out = ViewOutput::whole();
  BoardCodeWriter writer(family, out);
  sendPieces(pieces, writer);
  return out.text();
}

}  // namespace

// Text can come before any colour code, so the foreground starts as the PC's own: "|42" at the
// very start becomes "||0742".
BoardCodeWriter::BoardCodeWriter(Family family, ViewOutput& out)
    : family_(family), out_(out), foreground_(PcColour::foreground(PcColour::kStart)) {}

void BoardCodeWriter::colour(unsigned char attribute) {
  std::string& out = out_.bytes();
  if (family_ == Family::kPipe) {
    foreground_ = PcColour::foreground(attribute);
    out += pipeForeground(foreground_);
    // The mask drops the bright bit: background 9 becomes 1 and is written as "|17".
    out += "|" + twoDigits(16 + (PcColour::background(attribute) & 7));
    return;
  }
  const int fg = PcColour::foreground(attribute);
  const int bg = PcColour::background(attribute);
  ctrlACode(out, 'N');
  ctrlACode(out, kForegroundLetter[ansiNumber(fg)]);
  if (isBright(fg)) ctrlACode(out, 'H');
  ctrlACode(out, static_cast<char>('0' + ansiNumber(bg)));
  if (isBright(bg)) ctrlACode(out, 'I');
}

void BoardCodeWriter::text(std::string_view bytes) {
  std::string& out = out_.bytes();
  if (family_ == Family::kPipe) {
    // Converted first, so that the look ahead below tests the bytes that are really written. The
    // codes put in go to `out` and not to `t`, so they are never scanned themselves.
    shown_.clear();
    appendCp437Shown(shown_, bytes);
    const std::string& t = shown_;
    for (std::size_t i = 0; i < t.size(); ++i) {
      out += t[i];
      if (t[i] == '|' && i + 2 < t.size() && isDigitOrLetter(t[i + 1]) &&
          isDigitOrLetter(t[i + 2])) {
        out += pipeForeground(foreground_);
      }
    }
  } else {
    for (const char c : bytes) {
      // Taken out before the conversion, which is why this family goes byte by byte.
      if (c == '\x01') {
        out += "^A";
      } else {
        appendCp437Shown(out, std::string_view(&c, 1));
      }
    }
  }
  out_.spill();
}

void BoardCodeWriter::clearScreen() {
  if (family_ == Family::kPipe) {
    out_.bytes() += "|CL";
  } else {
    ctrlACode(out_.bytes(), 'L');
  }
}

void BoardCodeWriter::lineEnd() {
  out_.bytes() += "\r\n";
  out_.spill();
}

std::string pipeCodes(const std::vector<BulletinPiece>& pieces) {
  return written(pieces, BoardCodeWriter::Family::kPipe);
}

std::string ctrlACodes(const std::vector<BulletinPiece>& pieces) {
  return written(pieces, BoardCodeWriter::Family::kCtrlA);
}

}  // namespace talvenor::bulletin
