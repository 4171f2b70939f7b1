// One logon line of any bytes (column 3 made "-", as the scan hands over
// only such lines) cut into the current call, twice over the same call as
// a log with repeated lines would. A stop is allowed; nothing else is. The
// scan checks every logon line for the parser's failures without parsing
// it, so the check must fail exactly where the parse stops, with the same
// words, and a parse that stops must leave the call as it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/caller_record.h"
#include "platform/run_failure.h"
#include "scan/logon_line_parser.h"

namespace {

bool sameCall(const talvenor::CallerRecord& a, const talvenor::CallerRecord& b) {
  return a.date == b.date && a.node == b.node && a.time == b.time && a.name == b.name &&
         a.speed == b.speed && a.city == b.city;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.size() > 32767) return 0;
  if (line.size() >= 3) line[2] = '-';
  talvenor::CallerRecord call;
  call.name = "EARLIER";
  const talvenor::CallerRecord before = call;
  std::string parseStop;
  try {
    talvenor::LogonLineParser::parse(line, call);
    talvenor::LogonLineParser::parse(line, call);
  } catch (const talvenor::RunFailure& failure) {
    parseStop = failure.what();
    if (!sameCall(call, before)) __builtin_trap();
  }
  // The check tells its reason without throwing; the parse throws the same
  // words.
  const std::optional<std::string_view> checkStop = talvenor::LogonLineParser::check(line);
  if (checkStop.value_or("") != parseStop) __builtin_trap();
  return 0;
}
