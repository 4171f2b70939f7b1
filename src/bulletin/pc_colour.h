#pragma once

// The colours of a bulletin: the PC's sixteen, in its own order (black,
// blue, green, cyan, red, magenta, brown, light grey, then the bright eight),
// and one attribute byte per colour code, the background in the high four
// bits and the foreground in the low four. A background of 8 or more blinks
// on a PC, or is a bright background where the output can show one. Their
// ANSI numbers are the console's (board/ansi_colour.h).

#include <array>

namespace talvenor::bulletin {

struct PcColour {
  // Light grey on black, the PC's colour before any code.
  static constexpr unsigned char kStart = 0x07;

  static constexpr int foreground(unsigned char attribute) { return attribute & 0x0F; }
  static constexpr int background(unsigned char attribute) { return attribute >> 4; }

  // The VGA palette, as CSS colours.
  static constexpr std::array<const char*, 16> kRgb = {
      "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
      "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
};

}  // namespace talvenor::bulletin
