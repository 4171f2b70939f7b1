#include "bulletin/caller_text.h"

namespace talvenor {
namespace {

bool isControl(unsigned char byte) { return byte < 32 || byte == 127; }

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a board code starts at `at`, which holds an "@".
bool startsBoardCode(std::string_view text, std::size_t at, bool atSignFollows) {
  if (at + 3 < text.size() && (text[at + 1] == 'X' || text[at + 1] == 'x') &&
      isHexDigit(text[at + 2]) && isHexDigit(text[at + 3])) {
    return true;
  }
  std::size_t end = at + 1;
  while (end < text.size() && isWordByte(text[end])) ++end;
  if (end == at + 1) return false;  // no word
  return end < text.size() ? text[end] == '@' : atSignFollows;
}

}  // namespace

std::string shownCallerText(std::string_view text, bool atSignFollows) {
  std::string shown(text);
  for (char& c : shown) {
    if (isControl(static_cast<unsigned char>(c))) c = '?';
  }
  // Codes are found in the text as shown (a control byte is no word byte
  // either way) and all "@" that start one are replaced together, so an "@"
  // that closes one code and opens the next is caught as an opening.
  const std::string asWritten = shown;
  for (std::size_t at = 0; at < asWritten.size(); ++at) {
    if (asWritten[at] == '@' && startsBoardCode(asWritten, at, atSignFollows)) shown[at] = '?';
  }
  return shown;
}

}  // namespace talvenor
