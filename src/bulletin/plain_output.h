#pragma once

// A bulletin as plain UTF-8 text: what the screen shows after the last
// clear, without colours, lines ended by LF.

#include <string>
#include <vector>

#include "bulletin/bulletin_codes.h"

namespace talvenor::bulletin {

std::string plainText(const std::vector<BulletinPiece>& pieces);

}  // namespace talvenor::bulletin
