#pragma once

// The number rules in one place: the number text of a single-precision
// value, the three-digit number field, and the value of a list-input number
// field. All work on decimal digits by hand, independent of any locale.

#include <string>
#include <string_view>

namespace talvenor::numbers {

// The text of a value without its sign: 7 significant digits, halves up,
// fixed form where it fits, else the exponent form ("1.234568E+07").
std::string numberText(float v);

// The three-digit number field: "  5", " 42", "%1000", "% 12E+06".
std::string threeDigitField(float v);

enum class ParseError { kNone, kOverflow, kBadSuffix };

struct ParsedNumber {
  float value = 0.0f;
  ParseError error = ParseError::kNone;
  // No digit starts the field (a word, a lone sign, nothing), so it reads
  // as 0: a reader whose value the sysop typed may say so.
  bool noNumber = false;
};

// The number that the raw bytes of a list-input field give.
ParsedNumber parseNumberField(std::string_view raw);

// Why a field's raw bytes give no number, in the words of a stop line
// ("cannot read a number: ..."); empty for kNone.
std::string numberFailure(ParseError error, std::string_view raw);

}  // namespace talvenor::numbers
