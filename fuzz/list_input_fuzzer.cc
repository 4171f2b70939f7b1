// List input over any bytes: text and number fields in an order that the
// first byte chooses, read once with all bytes at hand and once in pieces of
// the size the second byte chooses. Both readings must give the same fields,
// the same line numbers and the same stop.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/run_failure.h"
#include "textio/input_channel.h"
#include "textio/text_ops.h"

namespace {

using talvenor::InputChannel;

std::string readAll(InputChannel& in, unsigned pattern) {
  std::string transcript;
  try {
    for (unsigned field = 0; !in.atEnd(); ++field) {
      if ((pattern >> (field % 8)) & 1U) {
        const float v = in.readNumberField();
        char bits[sizeof v];
        std::memcpy(bits, &v, sizeof v);
        transcript += "N";
        transcript.append(bits, sizeof bits);
      } else {
        const std::string t = in.readTextField();
        if (t.size() > static_cast<std::size_t>(talvenor::text::kMaxTextLength)) std::abort();
        transcript += "T" + std::to_string(t.size()) + ":" + t;
      }
      transcript += "@" + std::to_string(in.lineNumber()) + ";";
    }
  } catch (const talvenor::RunFailure& stop) {
    transcript += std::string("stop:") + stop.what();
  }
  return transcript;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned pattern = data[0];
  const std::size_t piece = 1 + data[1] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  InputChannel whole = InputChannel::fromBytes(bytes, "LIST", 0);
  InputChannel pieces = InputChannel::fromBytes(bytes, "LIST", piece);
  if (readAll(whole, pattern) != readAll(pieces, pattern)) std::abort();
  return 0;
}
