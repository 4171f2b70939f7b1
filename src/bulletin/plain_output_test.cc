/*
 * Compares the plain text of whole bulletins with what is expected: text before a clear is gone,
 * colour codes vanish, control bytes become glyphs, NUL becomes a space, and a last line cut short
 * gains its line feed.
 */
#include "bulletin/plain_output.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace talvenor::bulletin {
namespace {

using talvenor::testing::visible;

TEST(PlainOutput, TheShownPageAsUtf8Lines) {
  const struct {
    std::string bulletin;
    std::string text;
  } cases[] = {
      {"@X0F @CLS@ @X09 TITLE\r\n@X0F\x1d\x1d\xc4\r\n\r\n@X3E 1 |07 @USER@\r\n",
       "  TITLE\n\u2194\u2194\u2500\n\n 1 |07 @USER@\n"},
      {"no clear\r\nlast line cut", "no clear\nlast line cut\n"},
      {"", ""},
      {"gone@CLS@", ""},
      {std::string("\0\x1b\x80", 3), " \u2190\u00C7\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible(plainText(readBulletinCodes(c.bulletin))), visible(c.text))
        << visible(c.bulletin);
  }
}

}  // namespace
}  // namespace talvenor::bulletin
