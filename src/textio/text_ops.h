#pragma once

// The text operations behind all parsing and building of text. Texts are
// byte strings of 0 to 32,767 bytes; columns count from 1. A count or column
// that cannot be throws RunFailure.

#include <string>
#include <string_view>

namespace talvenor::text {

inline constexpr int kMaxTextLength = 32767;

std::string firstChars(std::string_view t, int n);
std::string lastChars(std::string_view t, int n);
std::string charsAt(std::string_view t, int a, int n);
int textLength(std::string_view t);
std::string trimLeading(std::string_view t);
std::string trimTrailing(std::string_view t);
std::string upperCase(std::string_view t);
// The letters A to Z made a to z, every other byte kept: for words a
// sysop may type in any letter case (a layout's headings, a locale's name).
std::string lowerCase(std::string_view t);
std::string joinText(std::string_view a, std::string_view b);
bool textEquals(std::string_view a, std::string_view b);
std::string charFromCode(int code);
std::string repeatChar(int n, std::string_view t);

// A counter made a whole number: nearest, halves to the even neighbour,
// within -32,768 to 32,767.
int toIndex(float x);
float toNumber(int n);

// True when the text is empty or spaces only.
bool isBlank(std::string_view t);

// The cutting and trimming operations with the same rules and the same
// failures, giving a view into `t` instead of a new text: for parsing a
// line many times a second without copying it. The view lives as long as
// the bytes of `t`.
namespace in_place {
std::string_view firstChars(std::string_view t, int n);
std::string_view lastChars(std::string_view t, int n);
std::string_view charsAt(std::string_view t, int a, int n);
// Inline: the caller-log scan trims every line it tests.
inline std::string_view trimLeading(std::string_view t) {
  const auto first = t.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : t.substr(first);
}
inline std::string_view trimTrailing(std::string_view t) {
  const auto last = t.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : t.substr(0, last + 1);
}
}  // namespace in_place

}  // namespace talvenor::text
