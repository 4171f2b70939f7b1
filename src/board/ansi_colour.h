#pragma once

// The PC's sixteen colours (Colour's order) as ANSI colours: each of the
// base eight has its ANSI number (black, red, green, yellow, blue, magenta,
// cyan, white), and each bright one the number of its base colour, bright.

#include <array>

namespace talvenor {

inline constexpr std::array<int, 8> kAnsiNumberOfPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int ansiNumber(int pcColour) {
  return kAnsiNumberOfPcColour[static_cast<unsigned>(pcColour & 7)];
}
constexpr bool isBright(int pcColour) { return pcColour >= 8; }

// The SGR code that sets it as the foreground: 30 to 37, or 90 to 97.
constexpr int ansiForeground(int pcColour) {
  return (isBright(pcColour) ? 90 : 30) + ansiNumber(pcColour);
}

}  // namespace talvenor
