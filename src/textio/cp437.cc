/*
 * Maps code page 437 bytes to Unicode and back from one set of code points. The UTF-8 forms are
 * worked out at compile time into a table of 256 entries, which the functions writing UTF-8 read
 * through cp437ToUtf8, while cp437ByteOfGlyph searches the code points themselves.
 * appendCp437Shown does not use the table: it keeps or masks each byte, then has the pair rule run
 * over what it appended.
 */
#include "textio/cp437.h"

#include <array>
#include <cstdint>

#include "textio/caller_bytes.h"

namespace talvenor {
namespace {

// The Unicode code point of each byte; 32 to 126 are ASCII.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The test for 127 must come before the ASCII one, which would give back the control character
// DEL. The high table starts at byte 128: byte 153 reads entry 25, U+00D6.
constexpr char32_t codePoint(unsigned byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return kHighGlyphs[byte - 128];
}

struct Utf8Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t length = 0;
};

// Three bytes are enough because no code point in the tables is above U+FFFF; a larger one would
// not fit this form. For example U+2500 gives E2 94 80.
constexpr Utf8Glyph encode(char32_t c) {
  Utf8Glyph g;
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> makeTable() {
  std::array<Utf8Glyph, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = encode(codePoint(byte));
  return table;
}

constexpr std::array<Utf8Glyph, 256> kTable = makeTable();

}  // namespace

// The view points into the static table, so it stays valid for the whole run. It is not
// zero-terminated: a three-byte glyph fills its array.
std::string_view cp437ToUtf8(unsigned char byte) {
  const Utf8Glyph& g = kTable[byte];
  return {g.bytes.data(), g.length};
}

// `bytes` must not view `out` itself, whose buffer may move as it grows.
void appendCp437AsUtf8(std::string& out, std::string_view bytes) {
  for (const char c : bytes) out += cp437ToUtf8(static_cast<unsigned char>(c));
}

std::string cp437TextToUtf8(std::string_view bytes) {
  std::string out;
  // A lower bound, as each byte gives at least one; longer glyphs make the string grow.
  out.reserve(bytes.size());
  appendCp437AsUtf8(out, bytes);
  return out;
}

std::optional<unsigned char> cp437ByteOfGlyph(char32_t c) {
  // This also settles the space as 32, though byte 0 has the same glyph.
  if (c < 0x80) return static_cast<unsigned char>(c);
  // A walk over the other bytes: U+00E9 is met at byte 130.
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte >= 32 && byte < 127) continue;  // ASCII, answered above
    if (codePoint(byte) == c) return static_cast<unsigned char>(byte);
  }
  return std::nullopt;
}

bool cp437ByteShowsAsGlyph(unsigned char byte) {
  switch (byte) {
    case 0:
    case 5:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
    case 19:
    case 24:
    case 26:
    case 27:
    case 127: return false;
    default: return true;
  }
}

void appendCp437Shown(std::string& out, std::string_view bytes) {
  // Taken before appending, so the pair rule starts at the first new byte and still looks back at
  // the one before it.
  const std::size_t start = out.size();
  for (const char c : bytes) out += cp437ByteShowsAsGlyph(static_cast<unsigned char>(c)) ? c : '?';
  // A UTF-8 terminal that shows the file obeys C2 80-9F as a C1 control.
  text::showUtf8C1PairsAsText(out, start);
}

}  // namespace talvenor
