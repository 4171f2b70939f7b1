// The number of a list-input field's raw bytes, then its number text and
// three-digit field. The history and the counter store numbers as their
// text and every run reads them back, so a number must not drift from run
// to run: seven significant digits cannot name every single-precision
// value, so a value may move once, within its seventh digit, to the value
// its text names, and from then on its text stays the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textio/number_text.h"

namespace {

std::string signedText(float v) {
  return (std::signbit(v) && v != 0.0f ? "-" : "") + talvenor::numbers::numberText(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenor::numbers;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const ParsedNumber parsed = parseNumberField(raw);
  if (parsed.error != ParseError::kNone || !std::isfinite(parsed.value)) return 0;

  (void)threeDigitField(parsed.value);
  const ParsedNumber stored = parseNumberField(signedText(parsed.value));
  if (stored.error != ParseError::kNone) std::abort();
  const double moved = std::fabs(static_cast<double>(stored.value) - parsed.value);
  if (moved > 1e-6 * std::fabs(static_cast<double>(parsed.value))) std::abort();
  const std::string text = signedText(stored.value);
  const ParsedNumber again = parseNumberField(text);
  if (again.error != ParseError::kNone || signedText(again.value) != text) std::abort();
  return 0;
}
