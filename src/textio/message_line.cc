#include "textio/message_line.h"

#include "textio/utf8.h"

namespace talvenor::text {
namespace {

// The length of the well-formed UTF-8 character from U+00A0 at `at`, or
// 0: U+0080 to U+009F (the C1 controls), U+2028 and U+2029 are refused like
// bytes that form no character.
std::size_t shownSequenceLength(std::string_view bytes, std::size_t at) {
  const std::optional<Utf8Char> c = utf8CharAt(bytes, at);
  if (!c || c->code < 0xA0 || c->code == 0x2028 || c->code == 0x2029) return 0;
  return c->length;
}

}  // namespace

std::string messageLineText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      line += bytes[i++];
    } else if (byte < 0x20) {
      line += '^';
      line += static_cast<char>(byte + 0x40);
      ++i;
    } else if (byte == 0x7F) {
      line += "^?";
      ++i;
    } else if (const std::size_t length = shownSequenceLength(bytes, i); length > 0) {
      line.append(bytes.substr(i, length));
      i += length;
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0x0F];
      ++i;
    }
  }
  return line;
}

}  // namespace talvenor::text
