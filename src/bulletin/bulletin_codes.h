#pragma once

// A bulletin in the board's codes, read into the pieces that every output
// converts: text, a colour code ("@X" and two hexadecimal digits, the
// background first), a clear screen ("@CLS@") and a line end. Any other
// "@" text is text. Nothing is rejected: a cut-off code is text, a lone CR
// or LF ends a line as CR LF does, a last line without its line end is
// still a line, and every other byte is a code page 437 glyph.

#include <string>
#include <string_view>
#include <vector>

namespace talvenor::bulletin {

struct BulletinPiece {
  enum class Kind { kText, kColour, kClearScreen, kLineEnd };
  Kind kind = Kind::kText;
  std::string text;          // kText: the bytes as they stand, never empty
  unsigned char colour = 0;  // kColour: the attribute byte of the code
};

std::vector<BulletinPiece> readBulletinCodes(std::string_view bytes);

// What a screen shows at the end: the pieces after the last clear screen,
// led by the colour in effect at that clear (a clear keeps the colour).
std::vector<BulletinPiece> shownPage(const std::vector<BulletinPiece>& pieces);

// True when the last piece is a line end, or there are none.
bool endsWithLineEnd(const std::vector<BulletinPiece>& pieces);

}  // namespace talvenor::bulletin
