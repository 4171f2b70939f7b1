#pragma once

// A PNG read back whole as 8-bit RGB (a browser's screenshot, the viewer's
// picture), by libpng. A file libpng cannot read throws std::runtime_error.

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
