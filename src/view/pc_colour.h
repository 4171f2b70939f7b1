#pragma once

// The colours of a bulletin: the PC's sixteen, in its own order (black,
// blue, green, cyan, red, magenta, brown, light grey, then the bright eight),
// and one attribute byte per colour code, the background in the high four
// bits and the foreground in the low four. A background of 8 or more blinks
// on a PC, or is a bright background where the output can show one.

#include <array>

namespace talvenor::view {

struct PcColour {
  // Light grey on black, the PC's colour before any code.
  static constexpr unsigned char kStart = 0x07;

  static constexpr int foreground(unsigned char attribute) { return attribute & 0x0F; }
  static constexpr int background(unsigned char attribute) { return attribute >> 4; }

  // The ANSI colour number (black, red, green, yellow, blue, magenta, cyan,
  // white) of each of the PC's eight base colours.
  static constexpr std::array<int, 8> kAnsiNumber = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr int ansiNumber(int colour) {
    return kAnsiNumber[static_cast<unsigned>(colour & 7)];
  }
  static constexpr bool isBright(int colour) { return colour >= 8; }

  // The VGA palette, as CSS colours.
  static constexpr std::array<const char*, 16> kRgb = {
      "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
      "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
};

}  // namespace talvenor::view
