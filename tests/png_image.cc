/*
 * Turns a PNG held in memory into a packed RGB buffer through libpng's two-step simplified read,
 * then answers bounds-checked pixel lookups from it.
 */
#include "png_image.h"

#include <png.h>

#include <stdexcept>

namespace talvenor::testing {

PngImage PngImage::decode(const std::string& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Any kind of PNG comes out as RGB: an alpha channel is composed over
  // black, the pictures' own background.
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    throw std::runtime_error(std::string("not a PNG libpng reads: ") + png.message);
  }
  // Replaces the format the first read call filled in; it must come before PNG_IMAGE_SIZE, which
  // computes from it.
  png.format = PNG_FORMAT_RGB;
  PngImage image;
  image.width_ = static_cast<int>(png.width);
  image.height_ = static_cast<int>(png.height);
  image.rgb_.resize(PNG_IMAGE_SIZE(png));
  const png_color black{0, 0, 0};
  // Row stride 0 leaves no padding between rows, which the index in at() relies on.
  if (png_image_finish_read(&png, &black, image.rgb_.data(), 0, nullptr) == 0) {
    const std::string why = png.message;
    png_image_free(&png);
    throw std::runtime_error("PNG data that does not read: " + why);
  }
  return image;
}

Rgb PngImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("pixel outside the image");
  // With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
  const std::size_t p = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) *
                        3;
  return {rgb_[p], rgb_[p + 1], rgb_[p + 2]};
}

}  // namespace talvenor::testing
