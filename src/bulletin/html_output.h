#pragma once

// A bulletin as HTML: what the screen shows after the last clear, in the
// PC palette on black, the code page 437 glyphs as Unicode. Each run of one
// colour is a box as many character cells wide as it has glyphs, so the
// columns stay in line even where a font lacks a glyph.

#include <string>
#include <vector>

#include "bulletin/bulletin_codes.h"

namespace talvenor::bulletin {

// The cells' geometry, for pages that place or measure them.
struct HtmlCells {
  static constexpr int kFontSizePx = 16;
  static constexpr int kLineHeightPx = 20;
  static constexpr int kPaddingPx = 16;
};

// A self-contained page: no external files, no scripts. A phone shows it
// at its own width, scrolling sideways.
std::string htmlPage(const std::vector<BulletinPiece>& pieces);

// The page's title: the banner, the first line of what the screen shows,
// without the spaces around it; kUntitled when that line shows nothing.
inline constexpr const char* kUntitled = "Last callers";
std::string pageTitle(const std::vector<BulletinPiece>& pieces);

// One <pre> element with its styles inline, for a board's own page.
std::string htmlFragment(const std::vector<BulletinPiece>& pieces);

}  // namespace talvenor::bulletin
