/*
 * Pins the byte-string operations at their edges: counts and columns at 0, at the end of the text
 * and past it, the limit of 32,767 bytes, and every byte value from 0 to 255. An argument that
 * cannot be must end in RunFailure, while one that merely reaches too far is cut. The tables print
 * a row's input when it fails. View forms are checked by the address they return, since equal text
 * would not tell a view from a copy.
 */
#include "textio/text_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/run_failure.h"
#include "test_support.h"

namespace talvenor::text {
namespace {

using testing::visible;

// The texts are C strings, so a byte 0 cannot stand in a row; KeepsEveryByteValue covers it with a
// counted std::string.
struct CutCase {
  const char* text;
  int column;  // charsAt only
  int count;
  const char* expected;
};

TEST(FirstChars, TakesAtMostTheWholeText) {
  static const CutCase kCases[] = {
      {"ABC", 0, 0, ""},    {"ABC", 0, 1, "A"}, {"ABC", 0, 2, "AB"}, {"ABC", 0, 3, "ABC"},
      {"ABC", 0, 5, "ABC"}, {"", 0, 0, ""},     {"", 0, 4, ""},      {"ABC", 0, 32767, "ABC"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(firstChars(c.text, c.count), c.expected) << c.text << " n=" << c.count;
  }
}

TEST(LastChars, TakesAtMostTheWholeText) {
  static const CutCase kCases[] = {
      {"ABC", 0, 0, ""},    {"ABC", 0, 1, "C"}, {"ABC", 0, 2, "BC"}, {"ABC", 0, 3, "ABC"},
      {"ABC", 0, 4, "ABC"}, {"", 0, 0, ""},     {"", 0, 2, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(lastChars(c.text, c.count), c.expected) << c.text << " n=" << c.count;
  }
}

// Column 2 with count 3 is "BCD", and column 4 with count 10 keeps the two bytes left, "DE". A
// column past the end gives an empty text and no failure, in an empty text too.
TEST(CharsAt, CutsACountThatReachesPastTheEnd) {
  static const CutCase kCases[] = {
      {"ABCDE", 2, 3, "BCD"},
      {"ABCDE", 4, 10, "DE"},
      {"ABCDE", 5, 1, "E"},
      {"ABCDE", 6, 1, ""},
      {"ABCDE", 1, 0, ""},
      {"ABCDE", 1, 5, "ABCDE"},
      {"ABCDE", 1, 32767, "ABCDE"},
      {"ABCDE", 32767, 1, ""},
      {"ABCDE", 3, 0, ""},
      {"", 1, 1, ""},
      {"", 20, 1, ""},
      {"", 1, 0, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(charsAt(c.text, c.column, c.count), c.expected)
        << c.text << " a=" << c.column << " n=" << c.count;
  }
}

// The arguments are judged whatever the text holds: a count of -1 fails on an empty text too, and
// column 0 fails even when the count is 0 and nothing would be taken.
TEST(TextCutting, FailsOnANegativeCountOrAColumnBeforeTheText) {
  EXPECT_THROW(firstChars("ABC", -1), RunFailure);
  EXPECT_THROW(firstChars("", -1), RunFailure);
  EXPECT_THROW(lastChars("ABC", -1), RunFailure);
  EXPECT_THROW(charsAt("ABCDE", 0, 1), RunFailure);
  EXPECT_THROW(charsAt("ABCDE", -5, 1), RunFailure);
  EXPECT_THROW(charsAt("ABCDE", 1, -1), RunFailure);
  // A column beyond the text is no excuse for a negative count.
  EXPECT_THROW(charsAt("ABCDE", 9, -1), RunFailure);
  EXPECT_THROW(charsAt("", 0, 0), RunFailure);
}

// The view forms are what the text forms are made of; what is left to show
// is that they point into the text given and fail with the same words.
TEST(TextCutting, ViewFormsPointIntoTheTextAndFailAlike) {
  // Nine bytes with two spaces on each side: the last 3 start at offset 6, column 3 is offset 2,
  // and only trimming in front moves the start.
  const std::string_view t = "  ABCDE  ";
  EXPECT_EQ(in_place::firstChars(t, 3).data(), t.data());
  EXPECT_EQ(in_place::lastChars(t, 3).data(), t.data() + 6);
  EXPECT_EQ(in_place::charsAt(t, 3, 2).data(), t.data() + 2);
  EXPECT_EQ(in_place::trimLeading(t).data(), t.data() + 2);
  EXPECT_EQ(in_place::trimTrailing(t).data(), t.data());
  EXPECT_EQ(in_place::trimTrailing(t), "  ABCDE");
  EXPECT_EQ(testing::failureOf([&] { in_place::lastChars(t, -5); }),
            testing::failureOf([&] { lastChars(t, -5); }));
  EXPECT_EQ(testing::failureOf([&] { in_place::lastChars(t, -5); }),
            "lastChars count -5 is below 0");
  EXPECT_EQ(testing::failureOf([&] { in_place::charsAt(t, 0, 1); }), "charsAt column 0 is below 1");
}

TEST(TextCutting, KeepsEveryByteValue) {
  // The length is given because the first byte is 0, where a plain C string would end and leave an
  // empty text.
  const std::string bytes("\0\x1a\xff\r\n", 5);
  EXPECT_EQ(firstChars(bytes, 5), bytes);
  EXPECT_EQ(charsAt(bytes, 2, 2), "\x1a\xff");
  EXPECT_EQ(lastChars(bytes, 5), bytes);
  EXPECT_EQ(textLength(bytes), 5);
  EXPECT_EQ(textLength(""), 0);
}

// A tab, a byte 0 and a byte 255 stop the trimming as a letter does: "AB \t " loses only the space
// after the tab.
TEST(Trimming, RemovesTheSpaceCharacterOnly) {
  struct Case {
    std::string text;
    std::string leading;
    std::string trailing;
  };
  static const Case kCases[] = {
      {"AB  ", "AB  ", "AB"},
      {"  AB", "AB", "  AB"},
      {"  A B  ", "A B  ", "  A B"},
      {"AB\t", "AB\t", "AB\t"},
      {"\tAB", "\tAB", "\tAB"},
      {"AB \t ", "AB \t ", "AB \t"},
      {std::string(" \0 ", 3), std::string("\0 ", 2), std::string(" \0", 2)},
      {" \xff ", "\xff ", " \xff"},
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(trimLeading(c.text), c.leading) << visible(c.text);
    EXPECT_EQ(trimTrailing(c.text), c.trailing) << visible(c.text);
  }
}

TEST(LetterCase, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(upperCase("Abc-xyz 09"), "ABC-XYZ 09");
  // The neighbours of both ranges, ` and { around a to z, @ and [ around A to Z, must stay as they
  // are.
  EXPECT_EQ(upperCase("`az{@AZ["), "`AZ{@AZ[");
  EXPECT_EQ(upperCase(""), "");
  EXPECT_EQ(lowerCase("Abc-XYZ 09"), "abc-xyz 09");
  EXPECT_EQ(lowerCase("@AZ[`az{"), "@az[`az{");
  EXPECT_EQ(lowerCase(""), "");
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const std::string upper = upperCase(every);
  const std::string lower = lowerCase(every);
  // Asserted, not expected: the loop below indexes up to byte 255.
  ASSERT_EQ(upper.size(), 256u);
  ASSERT_EQ(lower.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const int expectedUpper = b >= 'a' && b <= 'z' ? b - 32 : b;
    const int expectedLower = b >= 'A' && b <= 'Z' ? b + 32 : b;
    // Without the cast a byte such as 200 would compare as -56 where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(b)]), expectedUpper)
        << "byte " << b;
    EXPECT_EQ(static_cast<unsigned char>(lower[static_cast<std::size_t>(b)]), expectedLower)
        << "byte " << b;
  }
}

TEST(JoinText, PutsTheSecondAfterTheFirst) {
  EXPECT_EQ(joinText(" ", "7"), " 7");
  EXPECT_EQ(joinText("ABC", ""), "ABC");
  EXPECT_EQ(joinText("", "ABC"), "ABC");
  EXPECT_EQ(joinText("", ""), "");
  EXPECT_EQ(joinText(std::string("a\0", 2), std::string("\0b", 2)), std::string("a\0\0b", 4));
}

// The limit is on the sum: 32,766 and 1 pass, 32,767 and 1 fail, and so do two texts of 16,384,
// which make 32,768.
TEST(JoinText, FailsBeyondTheTextLimit) {
  const std::string full(32767, 'x');
  EXPECT_EQ(joinText(full, "").size(), 32767u);
  EXPECT_EQ(joinText(std::string(32766, 'x'), "y").size(), 32767u);
  EXPECT_THROW(joinText(full, "y"), RunFailure);
  EXPECT_THROW(joinText("y", full), RunFailure);
  EXPECT_THROW(joinText(std::string(16384, 'a'), std::string(16384, 'b')), RunFailure);
}

TEST(CharFromCode, GivesOneByteForEveryByteValue) {
  for (int code = 0; code < 256; ++code) {
    const std::string got = charFromCode(code);
    ASSERT_EQ(got.size(), 1u) << code;
    EXPECT_EQ(static_cast<unsigned char>(got[0]), code);
  }
  // Codes just outside a byte fail instead of wrapping: 256 must not become byte 0, nor -1 byte
  // 255.
  EXPECT_THROW(charFromCode(256), RunFailure);
  EXPECT_THROW(charFromCode(-1), RunFailure);
  EXPECT_THROW(charFromCode(32767), RunFailure);
  EXPECT_THROW(charFromCode(-32768), RunFailure);
}

TEST(RepeatChar, RepeatsTheFirstByteOnly) {
  EXPECT_EQ(repeatChar(77, "\x1d"), std::string(77, '\x1d'));
  EXPECT_EQ(repeatChar(3, "xy"), "xxx");
  EXPECT_EQ(repeatChar(1, "x"), "x");
  EXPECT_EQ(repeatChar(0, "x"), "");
  EXPECT_EQ(repeatChar(2, std::string("\0z", 2)), std::string(2, '\0'));
  EXPECT_EQ(repeatChar(32767, " ").size(), 32767u);
}

// With no first byte to repeat, even a count of 0 fails, though the same count of "x" gives an
// empty text.
TEST(RepeatChar, FailsOnAnEmptyTextWhateverTheCount) {
  EXPECT_THROW(repeatChar(0, ""), RunFailure);
  EXPECT_THROW(repeatChar(5, ""), RunFailure);
  EXPECT_THROW(repeatChar(-1, ""), RunFailure);
  EXPECT_THROW(repeatChar(-1, "x"), RunFailure);
}

// 0.49999997 is the float just below one half: adding 0.5 in float arithmetic and cutting the
// fraction would make it 1. -32768.5 passes because its even neighbour is -32768, still in range.
TEST(ToIndex, RoundsToTheNearestAndHalvesToEven) {
  struct Case {
    float x;
    int expected;
  };
  static const Case kCases[] = {
      {0.0f, 0},         {-0.0f, 0},          {0.5f, 0},           {1.5f, 2},
      {2.5f, 2},         {3.5f, 4},           {-0.5f, 0},          {-1.5f, -2},
      {-2.5f, -2},       {2.4999f, 2},        {2.5001f, 3},        {0.49999997f, 0},
      {7.0f, 7},         {-7.0f, -7},         {32767.0f, 32767},   {32767.4f, 32767},
      {32766.5f, 32766}, {-32768.0f, -32768}, {-32768.4f, -32768}, {-32768.5f, -32768},
  };
  for (const auto& c : kCases) EXPECT_EQ(toIndex(c.x), c.expected) << c.x;
}

// The range is judged after rounding: 32767.5 goes to the even 32768 and fails. NaN compares false
// with both limits, so a test for "below or above" alone would let it through.
TEST(ToIndex, FailsOutsideTheWholeNumberRange) {
  static const float kCases[] = {
      32767.5f,
      32768.0f,
      -32768.6f,
      -32769.5f,
      1e10f,
      -1e10f,
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(),
  };
  for (const float x : kCases) EXPECT_THROW(toIndex(x), RunFailure) << x;
}

// Why: a counter that holds 0.5 indexes slot 0, not slot 1.
TEST(ToIndex, CounterOfOneHalfIndexesSlotZero) { EXPECT_EQ(toIndex(0.5f), 0); }

}  // namespace
}  // namespace talvenor::text
