/*
 * Pins messageLineText with a table of inputs and their exact output, then sweeps all pairs of
 * byte values. The sweep needs no expected strings, because it checks properties that hold for
 * whatever line comes back.
 */
#include "textio/message_line.h"

#include <gtest/gtest.h>

#include <string>

namespace talvenor::text {
namespace {

TEST(MessageLine, BytesShownNeverObeyed) {
  // A hex escape in a literal takes in every hex digit after it, so "\x9b" and "2J" stay separate
  // literals.
  const struct {
    const char* what;
    // Built from a plain literal, this would end at the first NUL; the NUL case therefore passes
    // its length, 6.
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"printable ASCII as it is", "cannot open C:\\BBS\\x41 ~`!", "cannot open C:\\BBS\\x41 ~`!"},
      {"an LF and a CR", "CALLERS\nLOG\r", "CALLERS^JLOG^M"},
      {"a NUL, a TAB and DEL", std::string("a\0b\tc\x7f", 6), "a^@b^Ic^?"},
      {"an OSC that would set the title", "\x1b]0;owned\x07!", "^[]0;owned^G!"},
      {"C1 controls as raw bytes",
       "\x9b"
       "2J\x9d"
       "0;t\x85",
       "\\x9B2J\\x9D0;t\\x85"},
      {"C1 controls written as UTF-8",
       "\xc2\x9b"
       "2J\xc2\x9d\xc2\x85\xc2\x80\xc2\x9f",
       "\\xC2\\x9B2J\\xC2\\x9D\\xC2\\x85\\xC2\\x80\\xC2\\x9F"},
      {"UTF-8 letters and signs kept", "M\xc3\xbcller \xc2\xa0\xe2\x82\xac \xf0\x9f\x93\x9e",
       "M\xc3\xbcller \xc2\xa0\xe2\x82\xac \xf0\x9f\x93\x9e"},
      {"the highest code point kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"code page 437 letters", "K\x99LN \x9a", "K\\x99LN \\x9A"},
      {"Unicode line and paragraph separators",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9"},
      {"a cut sequence", "ab\xe2\x82", "ab\\xE2\\x82"},
      {"a lead byte before ASCII",
       "\xc3"
       "A",
       "\\xC3A"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf\xc1\xbf", "\\xC0\\xAF\\xE0\\x80\\xAF\\xC1\\xBF"},
      {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", "\\xF4\\x90\\x80\\x80\\xF5\\x80"},
      {"a lone continuation byte", "\x80z", "\\x80z"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageLineText(c.bytes), c.shown) << c.what;
  }
}

// Whatever the bytes, the line is made only of what the rule keeps (so the
// rule gives it back unchanged) and holds no control byte and no line end.
TEST(MessageLine, EveryPairOfBytesGivesTextTheRuleKeeps) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // The closing 'y' continues no sequence, so 0xC3 0xA9 is kept as a letter while 0xE2 0x82 is
      // escaped as cut.
      const std::string bytes{'x', static_cast<char>(a), static_cast<char>(b), 'y'};
      const std::string line = messageLineText(bytes);
      // Escapes are printable ASCII, so LF becomes "^J" and a second pass leaves it alone.
      ASSERT_EQ(messageLineText(line), line) << a << " " << b;
      for (const char c : line) {
        // Without the cast, kept UTF-8 bytes would be negative where char is signed and fail the
        // test below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << a << " " << b;
      }
    }
  }
}

}  // namespace
}  // namespace talvenor::text
