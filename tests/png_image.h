#pragma once

// Just enough of PNG to read back a browser's screenshot and the viewer's
// picture: 8-bit RGB or RGBA, or a palette of 1, 2, 4 or 8 bits, not
// interlaced. Anything else throws std::runtime_error.

#include <cstdint>
#include <string>
#include <vector>

namespace talvenor::testing {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

class PngImage {
 public:
  static PngImage decode(const std::string& bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgb_;  // three bytes a pixel, row by row
};

}  // namespace talvenor::testing
