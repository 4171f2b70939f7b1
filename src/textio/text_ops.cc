/*
 * Byte-wise text helpers and checked conversions, with text columns counted from 1. The slicing
 * rules sit in in_place, whose results are views into the caller's text; the functions of the same
 * names outside it copy those views into new strings. Bad arguments throw a RunFailure that begins
 * with the operation's name, while a count past the end of the text just takes what is there.
 */
#include "textio/text_ops.h"

#include <cmath>

#include "platform/run_failure.h"

namespace talvenor::text {
namespace {

[[noreturn]] void fail(const char* operation, const std::string& why) {
  throw RunFailure(std::string(operation) + " " + why);
}

void requireCount(const char* operation, int n) {
  if (n < 0) fail(operation, "count " + std::to_string(n) + " is below 0");
}

std::size_t size(int n) { return static_cast<std::size_t>(n); }

}  // namespace

namespace in_place {

std::string_view firstChars(std::string_view t, int n) {
  requireCount("firstChars", n);
  return t.substr(0, size(n));
}

std::string_view lastChars(std::string_view t, int n) {
  requireCount("lastChars", n);
  // Without this the subtraction below would wrap below zero, as for 5 bytes of "ab".
  if (size(n) >= t.size()) return t;
  return t.substr(t.size() - size(n));
}

std::string_view charsAt(std::string_view t, int a, int n) {
  requireCount("charsAt", n);
  if (a < 1) fail("charsAt", "column " + std::to_string(a) + " is below 1");
  // A column past the end gives an empty text, where substr could throw. Within it, "abcd" from
  // column 2 for 2 bytes gives "bc".
  if (size(a) > t.size()) return {};
  return t.substr(size(a) - 1, size(n));
}

}  // namespace in_place

std::string firstChars(std::string_view t, int n) {
  return std::string(in_place::firstChars(t, n));
}

std::string lastChars(std::string_view t, int n) { return std::string(in_place::lastChars(t, n)); }

std::string charsAt(std::string_view t, int a, int n) {
  return std::string(in_place::charsAt(t, a, n));
}

int textLength(std::string_view t) { return static_cast<int>(t.size()); }

std::string trimLeading(std::string_view t) { return std::string(in_place::trimLeading(t)); }

std::string trimTrailing(std::string_view t) { return std::string(in_place::trimTrailing(t)); }

// Changes only a to z; bytes above 127 stay as they are.
std::string upperCase(std::string_view t) {
  std::string result(t);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return result;
}

std::string lowerCase(std::string_view t) {
  std::string result(t);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return result;
}

std::string joinText(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > size(kMaxTextLength)) {
    fail("joinText", "result would be longer than 32767 bytes");
  }
  std::string result;
  result.reserve(a.size() + b.size());
  result.append(a).append(b);
  return result;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

std::string charFromCode(int code) {
  if (code < 0 || code > 255)
    fail("charFromCode", "code " + std::to_string(code) + " is not a byte");
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

std::string repeatChar(int n, std::string_view t) {
  // Must come before t[0] is read. Only the first byte is repeated: 3 times "ab" gives "aaa".
  if (t.empty()) fail("repeatChar", "text to repeat is empty");
  requireCount("repeatChar", n);
  return std::string(size(n), t[0]);
}

int toIndex(float x) {
  // rint rounds halves to the even neighbour in the default rounding mode.
  const double rounded = std::rint(static_cast<double>(x));
  // Written as a negation so that NaN, which fails every comparison, is refused too. The range is
  // tested after rounding: 32767.5 becomes 32768 and fails, -32768.5 becomes -32768 and passes.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    fail("toIndex", "number is outside -32768 to 32767");
  }
  return static_cast<int>(rounded);
}

float toNumber(int n) { return static_cast<float>(n); }

// An empty text counts as blank; a tab does not.
bool isBlank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace talvenor::text
