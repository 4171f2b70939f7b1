/*
 * Decodes a PNG held in memory into a flat array of red, green and blue bytes, from which single
 * pixels can be read. Decoding walks the chunks to collect the header, palette and compressed
 * data, inflates that data in one go, undoes the row filters and then looks up palette colours or
 * copies the colour bytes. Kinds it does not handle and data that does not fit raise exceptions.
 * Chunk checksums are skipped, not compared.
 */
#include "png_image.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace talvenor::testing {
namespace {

// The unsigned cast keeps bytes of 0x80 and above from being sign-extended over the others. Bytes
// 0, 0, 1, 44 give 300; reading past the end throws out_of_range.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b; the encoder used the
// same order, so it must stay. For a 10, b 20, c 12 the estimate is 18 and b wins.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

PngImage PngImage::decode(const std::string& bytes) {
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    throw std::runtime_error("not a PNG file");
  }
  PngImage image;
  int channels = 0;
  int depth = 8;
  std::string palette;  // three bytes an entry, for a palette image
  std::string compressed;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = bigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    const std::size_t data = at + 8;
    if (type == "IHDR") {
      image.width_ = static_cast<int>(bigEndian32(bytes, data));
      image.height_ = static_cast<int>(bigEndian32(bytes, data + 4));
      depth = static_cast<unsigned char>(bytes.at(data + 8));
      const int colourType = static_cast<unsigned char>(bytes.at(data + 9));
      const int interlace = static_cast<unsigned char>(bytes.at(data + 12));
      const bool rgb = depth == 8 && (colourType == 2 || colourType == 6);
      const bool indexed =
          colourType == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8);
      if ((!rgb && !indexed) || interlace != 0) {
        throw std::runtime_error("PNG of a kind these tests do not read");
      }
      // Greyscale was refused above, so one channel means palette indices from here on.
      channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
    } else if (type == "PLTE") {
      palette = bytes.substr(data, length);
    } else if (type == "IDAT") {
      // One zlib stream may be split over several such chunks, so the pieces are joined before
      // inflating.
      compressed += bytes.substr(data, length);
    } else if (type == "IEND") {
      break;
    }
    at = data + length + 4;  // the data, then its CRC
  }
  if (channels == 0) throw std::runtime_error("PNG without a header");

  // Rows are padded to whole bytes: ten pixels of one bit take (10 + 7) / 8 = 2 bytes.
  const std::size_t stride =
      (static_cast<std::size_t>(image.width_) * static_cast<std::size_t>(channels) *
           static_cast<std::size_t>(depth) +
       7) /
      8;
  // Each row carries one filter byte ahead of its data. The inflated size must match exactly, or
  // the loops below would work on rows that were never filled.
  std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(image.height_));
  uLongf rawLength = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      rawLength != raw.size()) {
    throw std::runtime_error("PNG data does not inflate");
  }

  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(image.height_));
  // Filters work on bytes, so for indices narrower than a byte the left neighbour is still one
  // byte back.
  const auto bpp = static_cast<std::size_t>(channels);
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height_); ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &pixels[y * stride];
    const std::uint8_t* up = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours are read from the rebuilt output, not the filtered input, so rows must go top
      // down and bytes left to right. Those outside the image count as 0.
      const int a = i >= bpp ? out[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = (up && i >= bpp) ? up[i - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: throw std::runtime_error("PNG row with an unknown filter");
      }
      // The sum wraps at 256: 250 plus a prediction of 10 gives 4.
      out[i] = static_cast<std::uint8_t>((in[i] + predicted) & 0xFF);
    }
  }
  image.rgb_.reserve(static_cast<std::size_t>(image.width_) *
                     static_cast<std::size_t>(image.height_) * 3);
  if (channels == 1) {
    // Palette indices, `depth` bits each, the leftmost pixel in the high bits.
    const auto perByte = static_cast<std::size_t>(8 / depth);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height_); ++y) {
      for (std::size_t x = 0; x < static_cast<std::size_t>(image.width_); ++x) {
        const std::uint8_t byte = pixels[y * stride + x / perByte];
        // With two bits a pixel, x = 5 is the second pixel of byte 1, so the shift is 6 - 2 = 4.
        const auto shift = static_cast<unsigned>(8 - depth) -
                           static_cast<unsigned>(x % perByte) * static_cast<unsigned>(depth);
        const std::size_t index = (byte >> shift) & ((1u << depth) - 1);
        if (index * 3 + 2 >= palette.size())
          throw std::runtime_error("PNG pixel outside its palette");
        for (std::size_t k = 0; k < 3; ++k) {
          image.rgb_.push_back(static_cast<unsigned char>(palette[index * 3 + k]));
        }
      }
    }
    return image;
  }
  // Only the first three bytes of each pixel are kept, which drops the alpha byte when there are
  // four.
  for (std::size_t p = 0; p < pixels.size(); p += bpp) {
    image.rgb_.insert(image.rgb_.end(), &pixels[p], &pixels[p] + 3);
  }
  return image;
}

Rgb PngImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("pixel outside the image");
  const std::size_t p = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) *
                        3;
  return {rgb_[p], rgb_[p + 1], rgb_[p + 2]};
}

}  // namespace talvenor::testing
