#pragma once

// A bulletin as a picture: its .ans form drawn by libansilove in the IBM
// VGA 8x16 font, 80 columns, the PC palette, with bright backgrounds.

#include <string>
#include <vector>

#include "bulletin/bulletin_codes.h"

namespace talvenor::bulletin {

// The PNG file's bytes.
std::string pngImage(const std::vector<BulletinPiece>& pieces);

}  // namespace talvenor::bulletin
