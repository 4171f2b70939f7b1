/*
 * Masks caller bytes in place once they stand in the output string, so that a pair split between
 * old and new text is seen whole. appendCallerBytes takes a quick path when a search finds nothing
 * to mask, and otherwise appends first and runs showCallerBytes over the new stretch.
 * showUtf8C1PairsAsText applies the pair test alone.
 */
#include "textio/caller_bytes.h"

#include "textio/byte_search.h"

namespace talvenor::text {
namespace {

constexpr unsigned char kC1Lead = 0xC2;

bool isControl(unsigned char byte) { return byte < 32 || byte == 127; }
bool isC1Second(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }
unsigned char at(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

void showCallerBytes(std::string& written, std::size_t first, std::size_t second) {
  for (std::size_t i = first; i < second; ++i) {
    const unsigned char byte = at(written, i);
    if (isControl(byte)) {
      written[i] = '?';
    } else if (isC1Second(byte) && i > 0 && at(written, i - 1) == kC1Lead) {
      written[i] = '?';
    } else if (byte == kC1Lead && i + 1 == second && i + 1 < written.size() &&
               isC1Second(at(written, i + 1))) {
      // The pair's second byte is not the caller's: the caller's C2 goes.
      written[i] = '?';
    }
  }
}

void appendCallerBytes(std::string& out, std::string_view bytes) {
  const bool pairFromBefore = !out.empty() && at(out, out.size() - 1) == kC1Lead &&
                              !bytes.empty() && isC1Second(static_cast<unsigned char>(bytes[0]));
  // The search sees only the new bytes, so a pair begun by out's last byte needs its own test. A
  // lone 9B is no hit.
  if (!pairFromBefore && findControlByteOr(bytes.data(), 0, bytes.size(), '\x7f',
                                           static_cast<char>(kC1Lead)) == bytes.size()) {
    out.append(bytes);
    return;
  }
  const std::size_t start = out.size();
  out.append(bytes);
  showCallerBytes(out, start, out.size());
}

void showUtf8C1PairsAsText(std::string& out, std::size_t from) {
  // Index 0 has no byte before it to pair with.
  for (std::size_t i = from == 0 ? 1 : from; i < out.size(); ++i) {
    if (isC1Second(at(out, i)) && at(out, i - 1) == kC1Lead) out[i] = '?';
  }
}

}  // namespace talvenor::text
