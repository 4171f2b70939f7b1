#include "bulletin/board_code_output.h"

#include "board/ansi_colour.h"
#include "bulletin/pc_colour.h"
#include "textio/cp437.h"

namespace talvenor::bulletin {
namespace {

bool isDigitOrLetter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string twoDigits(int n) {
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string pipeForeground(int colour) { return "|" + twoDigits(colour); }

}  // namespace

std::string pipeCodes(const std::vector<BulletinPiece>& pieces) {
  std::string out;
  int foreground = PcColour::foreground(PcColour::kStart);
  for (const BulletinPiece& piece : pieces) {
    switch (piece.kind) {
      case BulletinPiece::Kind::kColour:
        foreground = PcColour::foreground(piece.colour);
        out += pipeForeground(foreground);
        out += "|" + twoDigits(16 + (PcColour::background(piece.colour) & 7));
        break;
      case BulletinPiece::Kind::kText: {
        std::string t;
        appendCp437Shown(t, piece.text);
        for (std::size_t i = 0; i < t.size(); ++i) {
          out += t[i];
          if (t[i] == '|' && i + 2 < t.size() && isDigitOrLetter(t[i + 1]) &&
              isDigitOrLetter(t[i + 2])) {
            out += pipeForeground(foreground);
          }
        }
        break;
      }
      case BulletinPiece::Kind::kClearScreen: out += "|CL"; break;
      case BulletinPiece::Kind::kLineEnd: out += "\r\n"; break;
    }
  }
  return out;
}

std::string ctrlACodes(const std::vector<BulletinPiece>& pieces) {
  static constexpr char kForegroundLetter[] = "KRGYBMCW";
  std::string out;
  const auto code = [&out](char c) {
    out += '\x01';
    out += c;
  };
  for (const BulletinPiece& piece : pieces) {
    switch (piece.kind) {
      case BulletinPiece::Kind::kColour: {
        const int fg = PcColour::foreground(piece.colour);
        const int bg = PcColour::background(piece.colour);
        code('N');
        code(kForegroundLetter[ansiNumber(fg)]);
        if (isBright(fg)) code('H');
        code(static_cast<char>('0' + ansiNumber(bg)));
        if (isBright(bg)) code('I');
        break;
      }
      case BulletinPiece::Kind::kText:
        for (const char c : piece.text) {
          if (c == '\x01') {
            out += "^A";
          } else {
            appendCp437Shown(out, std::string_view(&c, 1));
          }
        }
        break;
      case BulletinPiece::Kind::kClearScreen: code('L'); break;
      case BulletinPiece::Kind::kLineEnd: out += "\r\n"; break;
    }
  }
  return out;
}

}  // namespace talvenor::bulletin
