#include "textio/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace talvenor {
namespace {

TEST(Cp437, GlyphsAcrossTheTable) {
  const struct {
    int byte;
    const char* utf8;
  } cases[] = {
      {0, " "},  // NUL shows blank, never as a control character
      {1, "\u263A"},   {2, "\u263B"},   {13, "\u266A"},  {26, "\u2192"},  {27, "\u2190"},
      {29, "\u2194"},  // the bulletin's separator
      {31, "\u25BC"},  {32, " "},       {65, "A"},       {64, "@"},       {126, "~"},
      {127, "\u2302"}, {128, "\u00C7"}, {153, "\u00D6"}, {154, "\u00DC"}, {158, "\u20A7"},
      {176, "\u2591"}, {179, "\u2502"}, {196, "\u2500"}, {205, "\u2550"}, {219, "\u2588"},
      {224, "\u03B1"}, {225, "\u00DF"}, {254, "\u25A0"}, {255, "\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437ToUtf8(static_cast<unsigned char>(c.byte)), c.utf8) << "byte " << c.byte;
  }
}

// Every byte has its own glyph, so no two bytes look alike (0 and 32 both
// show blank on a PC, and only they), and none is a C0 or C1 control.
TEST(Cp437, EveryByteIsOneDistinctPrintableCharacter) {
  std::set<std::string> glyphs;
  for (int byte = 1; byte < 256; ++byte) {
    const std::string g(cp437ToUtf8(static_cast<unsigned char>(byte)));
    ASSERT_FALSE(g.empty()) << byte;
    const auto lead = static_cast<unsigned char>(g[0]);
    EXPECT_TRUE(g.size() == 1 ? lead >= 0x20 && lead < 0x7F : lead >= 0xC2) << byte;
    if (g.size() == 2) {
      EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(g[1]) < 0xA0) << byte;
    }
    glyphs.insert(g);
  }
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, WholeTexts) {
  std::string out = "x";
  appendCp437AsUtf8(out, std::string("\x1d\xc4", 2));
  EXPECT_EQ(out, "x\u2194\u2500");
  EXPECT_EQ(cp437TextToUtf8(std::string("K\x99LN\0", 5)), "K\u00D6LN ");
  EXPECT_EQ(cp437TextToUtf8(""), "");
}

// Of the control bytes, exactly those that terminals or board programs act
// on become "?"; the pictures (the separator's 29 among them) and every
// byte from 128 stay as they are.
TEST(Cp437, BytesForACodePage437Terminal) {
  const std::string acted = {'\0',   '\x05', '\x07', '\x08', '\t',   '\n',   '\x0b', '\x0c', '\r',
                             '\x0e', '\x0f', '\x11', '\x13', '\x18', '\x1a', '\x1b', '\x7f'};
  std::string all;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    all += c;
    expected += acted.find(c) == std::string::npos ? c : '?';
  }
  std::string out = "x";
  appendCp437Shown(out, all);
  EXPECT_EQ(out, "x" + expected);
}

// UTF-8 back to the byte: every glyph of the table finds its byte, byte 0
// (shown as a space) excepted; a character the PC has not is none.
TEST(Cp437, EveryGlyphFindsItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string_view utf8 = cp437ToUtf8(static_cast<unsigned char>(byte));
    const auto bits = [&utf8](std::size_t k, unsigned mask) {
      return static_cast<char32_t>(static_cast<unsigned char>(utf8[k]) & mask);
    };
    char32_t c = bits(0, 0xFFu);
    if (utf8.size() == 2) c = (bits(0, 0x1Fu) << 6) | bits(1, 0x3Fu);
    if (utf8.size() == 3) c = (bits(0, 0x0Fu) << 12) | (bits(1, 0x3Fu) << 6) | bits(2, 0x3Fu);
    EXPECT_EQ(cp437ByteOfGlyph(c), static_cast<unsigned char>(byte)) << byte;
  }
  EXPECT_EQ(cp437ByteOfGlyph(U'\t'), '\t');
  EXPECT_EQ(cp437ByteOfGlyph(U'\u20AC'), std::nullopt);  // the euro sign
  EXPECT_EQ(cp437ByteOfGlyph(U'\u00E9'), 0x82);
}

}  // namespace
}  // namespace talvenor
