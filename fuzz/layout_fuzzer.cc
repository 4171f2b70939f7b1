// A layout of any bytes, rendered over records of any bytes: the first
// section is the layout, each later one a record whose fields are split at
// "|" (name, speed, node, date, status, city, time, then the numbers'
// bytes). A layout that reads must render, and its whole output must keep
// every record's bytes inert: no board code of it (@X.., @word@, a pipe or
// a Ctrl-A code, read at every byte) holds a byte of a record, no record
// byte is a control byte, and none is part of a pair C2 80-9F.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_codes.h"
#include "bulletin/layout.h"
#include "fuzz_support.h"
#include "platform/run_failure.h"

namespace {

using talvenor::CallerRecord;
namespace board_codes = talvenor::board_codes;

CallerRecord recordOf(std::string_view bytes) {
  CallerRecord r;
  std::string* texts[] = {&r.name, &r.speed, &r.node, &r.date, &r.status, &r.city, &r.time};
  float* numbers[] = {&r.minutes, &r.uploads, &r.downloads, &r.messages};
  std::size_t field = 0;
  for (;;) {
    const std::size_t bar = bytes.find('|');
    const std::string_view piece = bytes.substr(0, bar);
    if (field < std::size(texts)) {
      texts[field]->assign(piece);
    } else if (field < std::size(texts) + std::size(numbers)) {
      float v = 0.0f;
      std::memcpy(&v, piece.data(), std::min(piece.size(), sizeof v));
      *numbers[field - std::size(texts)] = v;
    }
    ++field;
    if (bar == std::string_view::npos) break;
    bytes.remove_prefix(bar + 1);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts =
      talvenor::fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));
  talvenor::bulletin::Layout layout;
  try {
    layout = talvenor::bulletin::Layout::parse(parts[0], "fuzz.layout");
  } catch (const talvenor::RunFailure&) {
    return 0;
  }
  talvenor::bulletin::LayoutFacts facts;
  for (std::size_t i = 1; i < parts.size() && i <= 20; ++i)
    facts.rows.push_back(recordOf(parts[i]));
  facts.callsToday = 3.0f;
  facts.renderDate = "12-22-2026";
  facts.renderTime = "13:05:10";
  std::vector<board_codes::CallerSpan> spans;
  std::string out;
  try {
    out = talvenor::bulletin::renderLayout(layout, facts, &spans);
  } catch (const talvenor::RunFailure&) {
    return 0;  // a field too wide for its format, told as a stop
  }
  std::vector<bool> fromRecord(out.size() + 1, false);
  for (const auto& [first, second] : spans) {
    if (first > second || second > out.size()) std::abort();
    for (std::size_t i = first; i < second; ++i) fromRecord[i] = true;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (fromRecord[i] && (byte < 32 || byte == 127)) std::abort();
    const bool pair = i + 1 < out.size() && byte == 0xC2 &&
                      static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>(out[i + 1]) <= 0x9F;
    if (pair && (fromRecord[i] || fromRecord[i + 1])) std::abort();
    if (const auto end = board_codes::codeEndAt(out, i)) {
      for (std::size_t k = i; k < *end; ++k) {
        if (fromRecord[k]) std::abort();
      }
    }
  }
  return 0;
}
