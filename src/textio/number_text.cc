#include "textio/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace talvenor::numbers {
namespace {

// The exact decimal value of a float's magnitude: digits (no leading
// zeros) times ten to the power of -scale, so that rounding sees every
// digit. Every float is a whole number times a power of two, so its
// decimal expansion ends, after as many digits as the power is below 1;
// std::to_chars writes that many exactly.
struct ExactDecimal {
  std::string digits;  // "0" for zero
  int scale = 0;       // digits after the decimal point
  int firstExponent() const { return static_cast<int>(digits.size()) - 1 - scale; }
};

ExactDecimal exactDecimal(float v) {
  ExactDecimal result;
  // A value that is no number, or is beyond every number, has no digits to
  // show; it reads as 0, as zero does.
  if (v == 0.0f || !std::isfinite(v)) {
    result.digits = "0";
    return result;
  }
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  // |v| = whole * 2^power, whole odd.
  const std::uint32_t whole = biased == 0 ? fraction : fraction | 0x800000u;
  const int power = (biased == 0 ? -149 : static_cast<int>(biased) - 150) + std::countr_zero(whole);
  result.scale = power < 0 ? -power : 0;
  // At most 39 digits before the point and 149 after it.
  std::array<char, 192> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), std::fabs(v),
                                     std::chars_format::fixed, result.scale);
  for (const char* c = text.data(); c != written.ptr; ++c) {
    if (*c != '.' && (*c != '0' || !result.digits.empty())) result.digits += *c;
  }
  return result;
}

// Adds one to a string of decimal digits; true when it gained a digit.
bool incrementDigits(std::string& digits) {
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

std::string twoDigitExponent(int exponent) {
  std::string text = exponent < 0 ? "-" : "+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

}  // namespace

std::string numberText(float v) {
  if (v == 0.0f) return "0";
  const ExactDecimal exact = exactDecimal(v);
  std::string digits = exact.digits.substr(0, 7);
  int exponent = exact.firstExponent();
  if (exact.digits.size() > 7 && exact.digits[7] >= '5' && incrementDigits(digits)) {
    digits.pop_back();
    ++exponent;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int k = static_cast<int>(digits.size());
  const int p = exponent + 1;
  if (p <= 7 && p - k >= -7) {
    if (p >= k) return digits + std::string(static_cast<std::size_t>(p - k), '0');
    if (p > 0)
      return digits.substr(0, static_cast<std::size_t>(p)) + "." +
             digits.substr(static_cast<std::size_t>(p));
    return "." + std::string(static_cast<std::size_t>(-p), '0') + digits;
  }
  std::string text(1, digits[0]);
  if (k > 1) text += "." + digits.substr(1);
  return text + "E" + twoDigitExponent(exponent);
}

std::string threeDigitField(float v) {
  const bool negative = v < 0.0f;
  // Whole number, halves away from zero, from the exact digits.
  const ExactDecimal exact = exactDecimal(v);
  std::string whole;
  char firstFraction = '0';
  if (exact.scale == 0) {
    whole = exact.digits;
  } else {
    const int wholeDigits = static_cast<int>(exact.digits.size()) - exact.scale;
    if (wholeDigits > 0) {
      whole = exact.digits.substr(0, static_cast<std::size_t>(wholeDigits));
      firstFraction = exact.digits[static_cast<std::size_t>(wholeDigits)];
    } else {
      whole = "0";
      if (wholeDigits == 0) firstFraction = exact.digits[0];
    }
  }
  if (firstFraction >= '5') incrementDigits(whole);
  const std::string sign = negative ? "-" : "";
  const std::size_t width = whole.size() + (negative ? 1 : 0);
  if (width <= 3) return std::string(3 - width, ' ') + sign + whole;
  if (width <= 7) return "%" + sign + whole;
  std::string two = whole.substr(0, 2);
  int exponent = static_cast<int>(whole.size()) - 2;
  if (whole[2] >= '5' && incrementDigits(two)) {
    two.pop_back();
    ++exponent;
  }
  return "%" + std::string(negative ? "-" : " ") + two + "E" + twoDigitExponent(exponent);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The raw bytes without the spaces, TABs, LFs and CRs, which count nowhere
// in a number.
std::string withoutBlanks(std::string_view raw) {
  std::string s;
  s.reserve(raw.size());
  for (const char c : raw) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
  }
  return s;
}

// "&H" hexadecimal, "&O" or a bare "&" octal: sixteen bits, signed.
ParsedNumber parsePrefixed(const std::string& s) {
  const auto at = [&s](std::size_t j) { return j < s.size() ? s[j] : '\0'; };
  ParsedNumber result;
  int base = 8;
  std::size_t i = 1;
  if (at(1) == 'H' || at(1) == 'h') {
    base = 16;
    i = 2;
  } else if (at(1) == 'O' || at(1) == 'o') {
    i = 2;
  }
  std::uint32_t value = 0;
  for (;; ++i) {
    const char c = at(i);
    int digit;
    if (c >= '0' && c <= '7')
      digit = c - '0';
    else if (base == 16 && (c == '8' || c == '9'))
      digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      break;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    if (value > 65535u) {
      result.error = ParseError::kOverflow;
      return result;
    }
  }
  result.value = static_cast<float>(value >= 32768u ? static_cast<int>(value) - 65536
                                                    : static_cast<int>(value));
  return result;
}

// A decimal number as written: sign, digits with at most one point, an
// optional exponent, and the byte after it.
struct DecimalForm {
  bool negative = false;
  std::string mantissa;  // the digits as written, the point left out
  int wholeDigits = 0;   // digits before the point
  bool sawPoint = false;
  bool sawExponent = false;
  long exponent = 0;
  char suffix = '\0';  // the byte after the number, '\0' at the end
};

DecimalForm scanDecimal(const std::string& s) {
  const auto at = [&s](std::size_t j) { return j < s.size() ? s[j] : '\0'; };
  DecimalForm form;
  std::size_t i = 0;
  if (at(i) == '+' || at(i) == '-') form.negative = at(i++) == '-';
  for (;; ++i) {
    const char c = at(i);
    if (isDigit(c)) {
      form.mantissa += c;
      if (!form.sawPoint) ++form.wholeDigits;
    } else if (c == '.' && !form.sawPoint) {
      form.sawPoint = true;
    } else {
      break;
    }
  }
  if (form.mantissa.empty()) return form;
  if (at(i) == 'E' || at(i) == 'e' || at(i) == 'D' || at(i) == 'd') {
    form.sawExponent = true;
    ++i;
    bool exponentNegative = false;
    if (at(i) == '+' || at(i) == '-') exponentNegative = at(i++) == '-';
    while (isDigit(at(i))) {
      if (form.exponent < 100000) form.exponent = form.exponent * 10 + (at(i) - '0');
      ++i;
    }
    if (exponentNegative) form.exponent = -form.exponent;
  }
  form.suffix = at(i);
  return form;
}

// The decimal value rounded to single precision; beyond its range is an
// overflow, below it is 0.
ParsedNumber roundToSingle(const DecimalForm& form) {
  ParsedNumber result;
  const std::string& mantissa = form.mantissa;
  if (!form.sawPoint && !form.sawExponent && mantissa.size() <= 7) {
    // A whole number below ten million is held exactly: the counts and
    // minutes that nearly every field holds need no rounding.
    long whole = 0;
    for (const char digit : mantissa) whole = whole * 10 + (digit - '0');
    result.value = static_cast<float>(form.negative ? -whole : whole);
    return result;
  }
  const std::size_t firstNonZero = mantissa.find_first_not_of('0');
  if (firstNonZero == std::string::npos) return result;  // all zeros: 0
  // Decimal exponent of the first non-zero digit, to tell an overflow from
  // a value too small to hold.
  const long firstDigitExponent =
      form.wholeDigits - 1 - static_cast<long>(firstNonZero) + form.exponent;

  std::string clean = mantissa.substr(0, static_cast<std::size_t>(form.wholeDigits));
  if (clean.empty()) clean = "0";
  if (static_cast<std::size_t>(form.wholeDigits) < mantissa.size()) {
    clean += '.';
    clean += mantissa.substr(static_cast<std::size_t>(form.wholeDigits));
  }
  clean += 'e';
  clean += std::to_string(form.exponent);
  float value = 0.0f;
  const auto parsed =
      std::from_chars(clean.data(), clean.data() + clean.size(), value, std::chars_format::general);
  if (parsed.ec == std::errc::result_out_of_range) {
    if (firstDigitExponent >= 0) {
      result.error = ParseError::kOverflow;
      return result;
    }
    value = 0.0f;
  }
  result.value = form.negative ? -value : value;
  return result;
}

}  // namespace

ParsedNumber parseNumberField(std::string_view raw) {
  // Most fields are a few plain digits (a count, the minutes), whose value
  // every step below would leave exactly as written.
  if (!raw.empty() && raw.size() <= 7 &&
      std::all_of(raw.begin(), raw.end(), [](char c) { return isDigit(c); })) {
    long whole = 0;
    for (const char digit : raw) whole = whole * 10 + (digit - '0');
    return ParsedNumber{static_cast<float>(whole), ParseError::kNone};
  }

  const std::string s = withoutBlanks(raw);

  if (!s.empty() && s[0] == '&') return parsePrefixed(s);

  // The decimal form; no digit before the first byte that does not fit
  // it gives 0 (a word, a lone sign, nothing).
  const DecimalForm form = scanDecimal(s);
  if (form.mantissa.empty()) return ParsedNumber{0.0f, ParseError::kNone, true};

  // A "%" or "&" suffix takes whole numbers only.
  ParsedNumber bad;
  bad.error = ParseError::kBadSuffix;
  if ((form.suffix == '%' || form.suffix == '&') && (form.sawPoint || form.sawExponent)) {
    return bad;
  }

  // The value, within the whole numbers a "%" allows.
  const ParsedNumber result = roundToSingle(form);
  if (result.error == ParseError::kNone && form.suffix == '%' &&
      (result.value < -32768.0f || result.value > 32767.0f)) {
    return bad;
  }
  return result;
}

std::string numberFailure(ParseError error, std::string_view raw) {
  const std::string quoted = "\"" + std::string(raw) + "\"";
  switch (error) {
    case ParseError::kNone: return {};
    case ParseError::kOverflow:
      return "cannot read a number: " + quoted + " is beyond the single-precision range";
    case ParseError::kBadSuffix:
      return "cannot read a number: " + quoted + " does not fit its type suffix";
  }
  return {};
}

}  // namespace talvenor::numbers
