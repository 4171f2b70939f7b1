#pragma once

// A bulletin as a picture: its .ans form drawn by libansilove in the IBM
// VGA 8x16 font, 80 columns, the PC palette, with bright backgrounds.

#include <string>
#include <vector>

#include "bulletin/bulletin_codes.h"

namespace talvenor::bulletin {

// The PNG file's bytes.
std::string pngImage(const std::vector<BulletinPiece>& pieces);

// The same of the bulletin's .ans form. A picture taller than a PNG reader
// takes (libpng's limit, 1,000,000 pixel rows: 62,500 lines of the font)
// fails before it is drawn, and so does a drawing that gives no picture.
std::string pngOfAns(std::string ans);
inline constexpr long kMaxPngLines = 1000000 / 16;

}  // namespace talvenor::bulletin
