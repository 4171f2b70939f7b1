#pragma once

// A bulletin in the colour codes of other board families, code for code,
// with the code page 437 bytes and the CR LF line ends kept:
// - pipe codes: "|00" to "|15" the foreground and "|16" to "|23" the
//   background, both in the PC order, "|CL" clear screen. These have no
//   blink, so a background of 8 or more shows as its base colour;
// - Ctrl-A codes: Ctrl-A and K R G Y B M C W the foreground in ANSI order,
//   H bright, 0 to 7 the background in ANSI order, I blink, L clear screen,
//   N normal. Every colour starts from N, so nothing of the one before stays.
// Text that the family would read as a code is written so that it shows as
// text, and a control byte that a terminal would act on as "?" (see
// cp437ByteShowsAsGlyph); bytes 128 to 255 are kept for code page 437
// terminals.

#include <string>
#include <vector>

#include "bulletin/bulletin_codes.h"
#include "bulletin/view_output.h"

namespace talvenor::bulletin {

// A "|" followed by two digits or letters in the text is followed by the
// foreground code in effect, which changes nothing on screen but leaves the
// "|" as text.
std::string pipeCodes(const std::vector<BulletinPiece>& pieces);

// The Ctrl-A family has no form that shows a Ctrl-A itself, so a Ctrl-A in
// the text is written as the two characters "^A".
std::string ctrlACodes(const std::vector<BulletinPiece>& pieces);

// Either of them as the pieces come.
class BoardCodeWriter : public PieceSink {
 public:
  enum class Family { kPipe, kCtrlA };
  BoardCodeWriter(Family family, ViewOutput& out);
  void text(std::string_view bytes) override;
  void colour(unsigned char attribute) override;
  void clearScreen() override;
  void lineEnd() override;
  void end() override { out_.finish(); }

 private:
  Family family_;
  ViewOutput& out_;
  int foreground_;
  std::string shown_;
};

}  // namespace talvenor::bulletin
