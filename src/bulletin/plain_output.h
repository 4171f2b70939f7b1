#pragma once

// A bulletin as plain UTF-8 text: what the screen shows after the last
// clear, without colours, lines ended by LF.

#include <string>
#include <vector>

#include "bulletin/bulletin_codes.h"
#include "bulletin/view_output.h"

namespace talvenor::bulletin {

std::string plainText(const std::vector<BulletinPiece>& pieces);

// The same as the pieces of the shown page come (see ShownPage).
class PlainWriter : public ShownPageOutput {
 public:
  explicit PlainWriter(ViewOutput& out) : out_(out) {}
  void text(std::string_view bytes) override;
  void colour(unsigned char) override { endsLine_ = false; }
  void clearScreen() override {}  // none on the shown page
  void lineEnd() override;
  void end() override;
  void beginAgain() override;

 private:
  ViewOutput& out_;
  bool endsLine_ = true;
};

}  // namespace talvenor::bulletin
