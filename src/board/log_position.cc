/*
 * Turns a place in the caller log into four lines of text and back, and hashes the bytes of a
 * history. Reading is strict: a wrong number of lines, a stray character in a number, a hash of
 * another length or an end before the start gives nothing, never a partly filled place.
 */
#include "board/log_position.h"

#include <charconv>
#include <vector>

namespace talvenor {
namespace {

// `from_chars` stops at the first byte that is no digit of the base, so the text counts only when
// the stop is its end: "10x0" stops after "10" and gives nothing. A value past 64 bits is refused
// as well.
std::optional<std::uint64_t> numberOf(std::string_view text, int base) {
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::string LogPosition::bytes() const {
  char hash[17];
  constexpr const char* kDigits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) hash[i] = kDigits[(historyHash >> (60 - 4 * i)) & 0xf];
  hash[16] = '\0';
  return callerLog + "\r\n" + std::to_string(firstByte) + " " + std::to_string(endByte) + "\r\n" +
         hash + "\r\n" + recordLine + "\r\n";
}

std::optional<LogPosition> LogPosition::fromBytes(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 2);
  }
  if (lines.size() != 4) return std::nullopt;
  const std::size_t space = lines[1].find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto first = numberOf(lines[1].substr(0, space), 10);
  const auto end = numberOf(lines[1].substr(space + 1), 10);
  const auto hash = lines[2].size() == 16 ? numberOf(lines[2], 16) : std::nullopt;
  if (!first || !end || !hash || *end < *first) return std::nullopt;
  return LogPosition{std::string(lines[0]), *first, *end, *hash, std::string(lines[3])};
}

std::uint64_t LogPosition::hashOf(std::string_view historyBytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : historyBytes) {
    // Where char is signed, a byte of 0x80 or more would be sign-extended and change the upper
    // bits of the hash too; the cast prevents that.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3u;
  }
  return hash;
}

}  // namespace talvenor
