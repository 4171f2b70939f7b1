/*
 * Checks the number rules against tables of literal cases: the text of a float, the three-digit
 * field and the reading of a raw field. Floats are compared exactly, with no tolerance, so the
 * reader has to land on the same float that the compiler picks for the literal. The last test
 * joins both directions: it writes a value with numberText, adds the sign that function leaves
 * out, and reads the text back.
 */
#include "textio/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <span>
#include <string>

#include "test_support.h"

namespace talvenor::numbers {
namespace {

using testing::visible;

struct TextCase {
  float v;
  const char* expected;
};

TEST(NumberText, FixedFormWhereItFits) {
  // Trailing zeros go: 0.15f is a little above 0.15, rounds to .1500000 and is written .15. The
  // fixed form takes up to seven digits after the point, so .0000012 still fits.
  static const TextCase kCases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.0f, "1"},
      {25.0f, "25"},
      {1500000.0f, "1500000"},
      {9999999.0f, "9999999"},
      {1.5f, "1.5"},
      {123.4567f, "123.4567"},
      {0.5f, ".5"},
      {0.0625f, ".0625"},
      {0.1f, ".1"},
      {0.15f, ".15"},
      {1e-7f, ".0000001"},
      {0.000001f, ".000001"},
      {0.0000012f, ".0000012"},
      {1234567.5f, "1234568"},
      {32767.0f, "32767"},
  };
  for (const auto& c : kCases) EXPECT_EQ(numberText(c.v), c.expected) << c.v;
}

TEST(NumberText, ExponentFormBeyondSevenDigitsOrSevenZeros) {
  static const TextCase kCases[] = {
      {12345678.0f, "1.234568E+07"},  {10000000.0f, "1E+07"},
      {0.00000001f, "1E-08"},         {0.01234567f, "1.234567E-02"},
      {9999999.5f, "1E+07"},  // the float is 10,000,000
      {16777216.0f, "1.677722E+07"},  {1.5e-8f, "1.5E-08"},
      {1.5e-7f, "1.5E-07"},  // seven zeros and two digits
      {1.234567e-7f, "1.234567E-07"}, {1e20f, "1E+20"},
  };
  for (const auto& c : kCases) EXPECT_EQ(numberText(c.v), c.expected) << c.v;
}

TEST(NumberText, RangeOfTheSinglePrecisionValue) {
  // 1e-40f is subnormal and holds fewer significant bits: the nearest multiple of the smallest
  // subnormal is 71362 times 1.401298E-45, hence 9.999946E-41 and not 1E-40.
  static const TextCase kCases[] = {
      {FLT_MAX, "3.402823E+38"},
      {FLT_MIN, "1.175494E-38"},
      {FLT_TRUE_MIN, "1.401298E-45"},  // the smallest subnormal
      {1e-40f, "9.999946E-41"},
  };
  for (const auto& c : kCases) EXPECT_EQ(numberText(c.v), c.expected) << c.v;
}

TEST(NumberText, LeavesTheSignToTheWriters) {
  EXPECT_EQ(numberText(-3.0f), "3");
  EXPECT_EQ(numberText(-0.5f), ".5");
  EXPECT_EQ(numberText(-12345678.0f), "1.234568E+07");
  EXPECT_EQ(numberText(-FLT_TRUE_MIN), "1.401298E-45");
}

// Why: the seventh digit is rounded from the float's exact decimal value,
// halves up; a round-trip text ("1.0000005") or the C library's half-even
// rounding would give different digits.
TEST(NumberText, RoundsTheExactValueHalvesUp) {
  // A carry out of the first digit raises the exponent: 99999997952 is 9.9999997952E+10, whose
  // seven digits round to 10.00000, written 1E+11. The form is chosen after the carry, or .01
  // would come out in exponent form.
  static const TextCase kCases[] = {
      {16777215.0f, "1.677722E+07"},  // exactly half: up
      {12345665.0f, "1.234567E+07"},  // exactly half, even neighbour below: still up
      {12345675.0f, "1.234568E+07"},
      {12345664.0f, "1.234566E+07"},
      {1.0000005f, "1"},         // exactly 1.00000047683...: down
      {1.0000006f, "1.000001"},  // exactly 1.00000059604...: up
      {9999999.0f, "9999999"},
      {99999995.0f, "9.999999E+07"},     // the float is 99,999,992
      {0.99999994f, ".9999999"},         // exactly 0.99999994039...: down
      {0.00999999977648258209f, ".01"},  // carries into a new first digit
      {99999997952.0f, "1E+11"},
  };
  for (const auto& c : kCases) EXPECT_EQ(numberText(c.v), c.expected) << c.v;
}

TEST(ThreeDigitField, RightAlignsUpToThreeColumns) {
  // Halves go away from zero, so -2.5 gives -3. The float 0.49999997 guards against rounding by
  // adding 0.5 in single precision: that sum is itself rounded to 1 and would print 1 instead of
  // 0.
  static const TextCase kCases[] = {
      {0.0f, "  0"},   {5.0f, "  5"},   {42.0f, " 42"},       {999.0f, "999"},
      {-5.0f, " -5"},  {-99.0f, "-99"}, {2.5f, "  3"},        {0.5f, "  1"},
      {0.4f, "  0"},   {1.5f, "  2"},   {-2.5f, " -3"},       {-0.5f, " -1"},
      {998.5f, "999"}, {999.4f, "999"}, {0.49999997f, "  0"}, {-0.0f, "  0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(threeDigitField(c.v), c.expected) << c.v;
}

// Why: the sign keeps its place even when the rounded value is zero.
TEST(ThreeDigitField, NegativeBelowOneHalfGivesMinusZero) {
  EXPECT_EQ(threeDigitField(-0.4f), " -0");
  EXPECT_EQ(threeDigitField(-0.0001f), " -0");
}

TEST(ThreeDigitField, WiderValuesTakeAPercentSign) {
  // The width is taken after rounding and counts the sign: 999.5 becomes 1000 and -99.5 becomes
  // -100, four columns each, so both leave the plain field.
  static const TextCase kCases[] = {
      {999.5f, "%1000"},        {1000.0f, "%1000"},       {12345.0f, "%12345"},
      {-100.0f, "%-100"},       {-99.5f, "%-100"},        {9999999.0f, "%9999999"},
      {-999999.0f, "%-999999"}, {1234567.0f, "%1234567"},
  };
  for (const auto& c : kCases) EXPECT_EQ(threeDigitField(c.v), c.expected) << c.v;
}

TEST(ThreeDigitField, EightOrMoreColumnsTakeTwoDigitsAndAnExponent) {
  // The sign counts here too, so -1000000 already has eight columns. The exponent tells how many
  // digits were left off: -1250000 is -12.5E+05, rounded to -13. When two digits round up to 100,
  // as 99500000 does from 99.5, they become 10 and the exponent grows by one.
  static const TextCase kCases[] = {
      {12345678.0f, "% 12E+06"}, {10000000.0f, "% 10E+06"}, {-12345678.0f, "%-12E+06"},
      {-1000000.0f, "%-10E+05"}, {-1250000.0f, "%-13E+05"}, {99500000.0f, "% 10E+07"},
      {99499992.0f, "% 99E+06"}, {FLT_MAX, "% 34E+37"},
  };
  for (const auto& c : kCases) EXPECT_EQ(threeDigitField(c.v), c.expected) << c.v;
}

struct ParseCase {
  const char* raw;
  float expected;
};

void expectReadsWithoutError(std::span<const ParseCase> cases) {
  for (const auto& c : cases) {
    const ParsedNumber got = parseNumberField(c.raw);
    EXPECT_EQ(got.error, ParseError::kNone) << visible(c.raw);
    EXPECT_EQ(got.value, c.expected) << visible(c.raw);
  }
}

TEST(ParseNumberField, ReadsDecimalNumbers) {
  // 16777217 lies halfway between two floats and goes to the one with the even last bit, 16777216.
  // An exponent letter without digits counts as exponent 0. The last row comes to 1E-44, still a
  // subnormal float.
  static const ParseCase kCases[] = {
      {" 12 ", 12.0f},
      {"-3.5", -3.5f},
      {"1E3", 1000.0f},
      {"1.5e-1", 0.15f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"+5", 5.0f},
      {"-.25", -0.25f},
      {"007", 7.0f},
      {"1E+2", 100.0f},
      {"-1e2", -100.0f},
      {"1D2", 100.0f},
      {"1.5d-1", 0.15f},
      {"2.5D+1", 25.0f},
      {"1E", 1.0f},
      {"1E-", 1.0f},
      {"0.0", 0.0f},
      {"16777217", 16777216.0f},
      {"3.4028234E38", FLT_MAX},
      {"0.0000001E-37", 1e-44f},
  };
  expectReadsWithoutError(kCases);
}

TEST(ParseNumberField, IgnoresBlanksAndWhatFollowsTheNumber) {
  // Blanks, tabs and line ends drop out even between digits. Reading stops without an error at the
  // first byte that cannot continue the number: a second point, a second exponent letter or a
  // later sign.
  static const ParseCase kCases[] = {
      {"1\t2", 12.0f},   {"1\n2", 12.0f},  {"1\r\n2", 12.0f}, {" 1 . 5 ", 1.5f},
      {"\t-\t3", -3.0f}, {"12:30", 12.0f}, {"12abc", 12.0f},  {"1.2.3", 1.2f},
      {"1E2E3", 100.0f}, {"1-2", 1.0f},    {"5,", 5.0f},
  };
  expectReadsWithoutError(kCases);
}

TEST(ParseNumberField, NoDigitGivesZeroNeverAFailure) {
  static const char* const kCases[] = {
      "", "abc", "-", "+", ".", "-.", "E5", "\"5\"", " ", "\t", "$12", "--5",
  };
  for (const char* raw : kCases) {
    const ParsedNumber got = parseNumberField(raw);
    EXPECT_EQ(got.error, ParseError::kNone) << visible(raw);
    EXPECT_EQ(got.value, 0.0f) << visible(raw);
  }
}

TEST(ParseNumberField, PrefixedWholeNumbersAreSixteenBitsSigned) {
  // The bits are read as two's complement: &HFFFF is 65535 - 65536 = -1. An ampersand without a
  // letter means octal, and a digit outside the base ends the number, so &O18 is 1.
  static const ParseCase kCases[] = {
      {"&H1F", 31.0f},       {"&h1f", 31.0f}, {"&HFFFF", -1.0f}, {"&H7FFF", 32767.0f},
      {"&H8000", -32768.0f}, {"&O17", 15.0f}, {"&o17", 15.0f},   {"&17", 15.0f},
      {"&177777", -1.0f},    {"&O18", 1.0f},  {"&8", 0.0f},      {"&H", 0.0f},
      {"&", 0.0f},           {"&HG", 0.0f},   {"&H 1 F", 31.0f},
  };
  expectReadsWithoutError(kCases);
}

TEST(ParseNumberField, TypeSuffixesBelongToTheNumber) {
  static const ParseCase kCases[] = {
      {"12!", 12.0f},       {"12#", 12.0f},         {"12%", 12.0f},       {"12&", 12.0f},
      {"1.5!", 1.5f},       {"1.5#", 1.5f},         {"1E2!", 100.0f},     {"1E2#", 100.0f},
      {"32767%", 32767.0f}, {"-32768%", -32768.0f}, {"70000&", 70000.0f}, {"12!x", 12.0f},
  };
  expectReadsWithoutError(kCases);
}

TEST(ParseNumberField, SuffixThatDoesNotFitFails) {
  // A point or an exponent rules out % and & even when the value is whole: 1.% and 1E2% fail.
  static const char* const kCases[] = {
      "1.5%", "1.%", ".5%", "1E2%", "1D2%", "1.5&", "1E2&", "32768%", "-32769%", "40000%",
  };
  for (const char* raw : kCases)
    EXPECT_EQ(parseNumberField(raw).error, ParseError::kBadSuffix) << raw;
}

TEST(ParseNumberField, BeyondTheFloatRangeFails) {
  static const char* const kCases[] = {
      "1E39",        "3.5E38",     "-1E39",
      "1E999999999", "0.00001E44", "1000000000000000000000000000000000000000",
  };
  for (const char* raw : kCases)
    EXPECT_EQ(parseNumberField(raw).error, ParseError::kOverflow) << raw;
}

TEST(ParseNumberField, BelowTheFloatRangeGivesZero) {
  // 1E-46 is less than half the smallest subnormal, 1.4E-45, so it rounds to 0. A zero stays 0
  // whatever its exponent, so 0E99999 is no overflow.
  static const char* const kCases[] = {"1E-50", "-1E-50", "1E-46", "1E-999999999", "0E99999"};
  for (const char* raw : kCases) {
    const ParsedNumber got = parseNumberField(raw);
    EXPECT_EQ(got.error, ParseError::kNone) << raw;
    EXPECT_EQ(got.value, 0.0f) << raw;
  }
}

// Every number text reads back as the value it was written from, to seven
// digits: the file formats depend on it.
TEST(ParseNumberField, ReadsEveryNumberTextBackToSevenDigits) {
  static const float kValues[] = {0.0f,    1.0f,         25.0f,       0.5f,
                                  0.15f,   123.4567f,    12345678.0f, 1e-8f,
                                  3.0e38f, FLT_TRUE_MIN, 0.01234567f, 99999.99f};
  for (const float v : kValues) {
    for (const float value : {v, -v}) {
      const std::string text = (value < 0.0f ? "-" : "") + numberText(value);
      const ParsedNumber got = parseNumberField(text);
      ASSERT_EQ(got.error, ParseError::kNone) << text;
      // Texts are compared, not floats: seven digits do not pin down every float, so the value
      // read back may differ in its last bits.
      EXPECT_EQ(numberText(got.value), numberText(value)) << text;
      // Negative zero is the exception: value < 0.0f is false for it, so its text gets no minus
      // and reads back as positive zero.
      EXPECT_EQ(std::signbit(got.value), std::signbit(value) && value != 0.0f) << text;
    }
  }
}

}  // namespace
}  // namespace talvenor::numbers
