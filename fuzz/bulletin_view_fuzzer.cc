// A bulletin of any bytes, the viewer's input, through every output that
// goes to a terminal or a board: no byte of the bulletin's text may reach
// one as a control. Once the outputs' own sequences are taken out (ESC [
// digits and ";" and a letter; Ctrl-A and a code letter in the Ctrl-A
// form), what is left holds no ESC, no control byte a terminal obeys but
// the line ends, and no pair C2 80-9F, which a UTF-8 terminal obeys as a
// C1 control.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bulletin/ansi_output.h"
#include "bulletin/board_code_output.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/html_output.h"
#include "bulletin/plain_output.h"
#include "textio/cp437.h"

namespace {

bool isCsiEnd(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `out` with a space for each sequence its writer makes.
std::string withoutSequences(const std::string& out, bool ctrlA) {
  std::string left;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      if (end < out.size() && isCsiEnd(out[end])) {
        // Bytes on either side of a sequence are not one character.
        left += ' ';
        i = end;
        continue;
      }
    }
    if (ctrlA && out[i] == '\x01' && i + 1 < out.size() &&
        std::strchr("NKRGYBMCWHIL01234567", out[i + 1]) != nullptr) {
      left += ' ';
      ++i;
      continue;
    }
    left += out[i];
  }
  return left;
}

void check(const std::string& out, bool ctrlA) {
  const std::string left = withoutSequences(out, ctrlA);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto byte = static_cast<unsigned char>(left[i]);
    if (byte == '\r' || byte == '\n') continue;
    if (!talvenor::cp437ByteShowsAsGlyph(byte)) std::abort();
    if (byte == 0xC2 && i + 1 < left.size() && static_cast<unsigned char>(left[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(left[i + 1]) <= 0x9F) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace b = talvenor::bulletin;
  const std::vector<b::BulletinPiece> pieces =
      b::readBulletinCodes(std::string_view(reinterpret_cast<const char*>(data), size));
  check(b::ansFile(pieces), false);
  check(b::pipeCodes(pieces), false);
  check(b::ctrlACodes(pieces), true);
  check(b::terminalText(pieces), false);
  check(b::plainText(pieces), false);
  check(b::htmlPage(pieces), false);
  return 0;
}
