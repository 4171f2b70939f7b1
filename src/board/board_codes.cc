/*
 * Recognises board codes in a text and breaks those that caller text takes part in. The word-code
 * tests try a colour code first, since "@X1F" needs no closing "@". showCallerText works in passes
 * over one string whose length stays the same: control bytes, then opening "@"s, then a reading of
 * the whole through codeEndAt, which also knows pipe and Ctrl-A codes. The spans index that
 * string, so they must lie within it.
 */
#include "board/board_codes.h"

#include "textio/caller_bytes.h"

namespace talvenor::board_codes {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<unsigned char> colourCodeAt(std::string_view text, std::size_t at,
                                          ColourLetter letters) {
  // The length is tested first, so no index runs past the end; a code cut short, such as "@X1", is
  // none.
  if (at + 3 >= text.size() || text[at] != '@') return std::nullopt;
  const char letter = text[at + 1];
  if (letter != 'X' && !(letter == 'x' && letters == ColourLetter::kEitherCase)) {
    return std::nullopt;
  }
  const int high = hexDigitValue(text[at + 2]);
  const int low = hexDigitValue(text[at + 3]);
  if (high < 0 || low < 0) return std::nullopt;
  // "1F" gives 1 * 16 + 15 = 31.
  return static_cast<unsigned char>(high * 16 + low);
}

bool isClearScreenAt(std::string_view text, std::size_t at) {
  // Near the end substr yields fewer bytes, which compare unequal; `at` may equal the size but not
  // exceed it, or substr throws.
  return text.substr(at, kClearScreen.size()) == kClearScreen;
}

bool startsBoardCode(std::string_view text, std::size_t at) {
  if (colourCodeAt(text, at, ColourLetter::kEitherCase)) return true;
  std::size_t end = at + 1;
  while (end < text.size() && isWordByte(text[end])) ++end;
  if (end == at + 1) return false;  // no word
  return end < text.size() && text[end] == '@';
}

bool endsInOpenCode(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '@') continue;
    if (colourCodeAt(text, i, ColourLetter::kEitherCase)) {
      i += 3;
    } else if (startsBoardCode(text, i)) {
      // The search cannot fail, as startsBoardCode saw this "@"; stepping over it keeps it from
      // opening a code, so "@CLS@7" ends with none open.
      i = text.find('@', i + 1);  // its closing "@"
    } else {
      std::size_t end = i + 1;
      while (end < text.size() && isWordByte(text[end])) ++end;
      if (end == text.size()) return true;
    }
  }
  return false;
}

std::optional<std::size_t> codeEndAt(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '@') {
    if (colourCodeAt(text, at, ColourLetter::kEitherCase)) return at + 4;
    std::size_t end = at + 1;
    while (end < text.size() && isWordByte(text[end])) ++end;
    if (end == at + 1 || end == text.size() || text[end] != '@') return std::nullopt;
    return end + 1;
  }
  if (c == '|' && at + 2 < text.size()) {
    const std::string_view two = text.substr(at + 1, 2);
    // "|23" gives 2 * 10 + 3 = 23 and counts; "|24" does not.
    const bool colour =
        isDigit(two[0]) && isDigit(two[1]) && (two[0] - '0') * 10 + (two[1] - '0') <= 23;
    if (colour || two == "CL") return at + 3;
  }
  // Ctrl-A takes any byte after it but "?", which is none of its codes.
  if (c == '\x01' && at + 1 < text.size() && text[at + 1] != '?') return at + 2;
  return std::nullopt;
}

void showCallerText(std::string& written, const std::vector<CallerSpan>& callerSpans) {
  if (callerSpans.empty()) return;
  for (const auto& [first, second] : callerSpans) text::showCallerBytes(written, first, second);
  std::vector<std::size_t> opening;
  for (const auto& [first, second] : callerSpans) {
    for (std::size_t i = first; i < second; ++i) {
      if (written[i] == '@' && startsBoardCode(written, i)) opening.push_back(i);
    }
  }
  for (const std::size_t at : opening) written[at] = '?';

  // The whole text, a code at every byte. A "?" never opens, continues or
  // closes a code, so a change breaks the code it is made in and makes none.
  std::vector<bool> fromCaller(written.size(), false);
  for (const auto& [first, second] : callerSpans) {
    for (std::size_t i = first; i < second; ++i) fromCaller[i] = true;
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c != '@' && c != '|' && c != '\x01') continue;
    // In "@X1FRANK" with the caller's span from 3, the code ends at 4 and p stops at 3, leaving
    // "@X1?RANK"; the next reading finds no code and the loop ends.
    while (const std::optional<std::size_t> end = codeEndAt(written, i)) {
      std::size_t p = i;
      while (p < *end && !fromCaller[p]) ++p;
      // Wholly the writer's, so it stays.
      if (p == *end) break;
      written[p] = '?';
    }
  }
}

}  // namespace talvenor::board_codes
