#include "textio/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text_support.h"

namespace talvenor::text {
namespace {

using testing::visible;

TEST(Utf8, ReadsWellFormedCharactersAndNothingElse) {
  const struct {
    std::string bytes;
    std::optional<char32_t> code;  // the character at the start; none for no character
    std::size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {std::string(1, '\0'), U'\0', 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xc3\xbc!", 0xFC, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xe2\x86\x94", 0x2194, 3},
      {"\xed\x9f\xbf", 0xD7FF, 3},
      {"\xee\x80\x80", 0xE000, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      // A continuation byte, a lead byte no character takes.
      {"\x80", std::nullopt, 0},
      {"\xbf", std::nullopt, 0},
      {"\xf5\x80\x80\x80", std::nullopt, 0},
      {"\xff", std::nullopt, 0},
      // Overlong forms.
      {"\xc0\x80", std::nullopt, 0},
      {"\xc1\xbf", std::nullopt, 0},
      {"\xe0\x9f\xbf", std::nullopt, 0},
      {"\xf0\x8f\xbf\xbf", std::nullopt, 0},
      // Surrogates and past U+10FFFF.
      {"\xed\xa0\x80", std::nullopt, 0},
      {"\xed\xbf\xbf", std::nullopt, 0},
      {"\xf4\x90\x80\x80", std::nullopt, 0},
      // Cut short, by the end or by a byte that continues nothing.
      {"\xe2\x86", std::nullopt, 0},
      {"\xf0\x9f\x93", std::nullopt, 0},
      {"\xc3"
       "A",
       std::nullopt, 0},
      {"\xe2\x86\xc3\xbc", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const std::optional<Utf8Char> got = utf8CharAt(c.bytes, 0);
    ASSERT_EQ(got.has_value(), c.code.has_value()) << visible(c.bytes);
    if (!got) continue;
    EXPECT_EQ(got->code, *c.code) << visible(c.bytes);
    EXPECT_EQ(got->length, c.length) << visible(c.bytes);
  }
}

TEST(Utf8, ATextIsUtf8WhenEveryCharacterIs) {
  EXPECT_TRUE(isUtf8(""));
  EXPECT_TRUE(isUtf8("plain ASCII"));
  EXPECT_TRUE(isUtf8("\xe2\x96\x88 M\xc3\xbcller \xf0\x9f\x93\x9e"));
  EXPECT_FALSE(isUtf8("M\x81ller"));          // a code page 437 letter
  EXPECT_FALSE(isUtf8("ends cut \xe2\x96"));  // the last character cut short
  // A character read from its middle is none.
  EXPECT_FALSE(utf8CharAt("\xe2\x96\x88", 1).has_value());
}

}  // namespace
}  // namespace talvenor::text
