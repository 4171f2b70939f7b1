// One logon line of any bytes (column 3 made "-", as the scan hands over
// only such lines) cut into the current call, twice over the same call as
// a log with repeated lines would. A stop is allowed; nothing else is.

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/caller_record.h"
#include "platform/run_failure.h"
#include "scan/logon_line_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.size() > 32767) return 0;
  if (line.size() >= 3) line[2] = '-';
  talvenor::LogonLineParser parser;
  talvenor::CallerRecord call;
  try {
    parser.parse(line, call);
    parser.parse(line, call);
  } catch (const talvenor::RunFailure&) {
  }
  return 0;
}
