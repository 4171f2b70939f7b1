// A whole run, then a second one, in a scratch directory whose files the
// input gives, cut at "~~~~": the caller log, MORVELT.TMP, count.dat, and
// the configuration from the caller count on (the first three values are
// fixed, so that no input names a file outside the scratch directory). A
// missing section means a missing file (the configuration tail defaults to
// a caller count of 10). The first byte of a fifth section chooses the
// console: a terminal, colour, cursor moves and UTF-8 by its four low bits.
// Three bytes of a sixth make one file operation of the first run fail:
// its kind, its occurrence (0 for none) and the error. A run may stop; it
// must not crash, hang or leave the process in a state the next run trips
// over.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "board/console.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "run/run_driver.h"

namespace {

// The driver turns any exception into a stop line, so a fault of ours
// (an index out of range in the library, memory run out) would read as an
// ordinary stop. Those speak in the library's words, never in ours.
void abortOnFault(const std::string& line) {
  for (const char* mark : {"::", "std", "bad_", "stoi", "stof", "out of memory"}) {
    if (line.find(mark) != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenor;
  fuzz::scratchDir();
  fuzz::emptyScratchDir();
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));

  fuzz::writeScratchFile("CALLERS.LOG", parts[0]);
  if (parts.size() > 1) fuzz::writeScratchFile("MORVELT.TMP", parts[1]);
  if (parts.size() > 2) fuzz::writeScratchFile("count.dat", parts[2]);
  std::string config = "1\r\nCALLERS.LOG\r\nLASTCALL.BBS\r\n";
  config += parts.size() > 3 ? std::string(parts[3]) : std::string("10\r\n");
  fuzz::writeScratchFile("TALVENOR.CFG", config);
  ConsoleStream stream;
  if (parts.size() > 4 && !parts[4].empty()) {
    const auto bits = static_cast<unsigned char>(parts[4][0]);
    stream = {(bits & 1U) != 0, (bits & 2U) != 0, (bits & 4U) != 0, (bits & 8U) != 0};
  }

  platform::FaultPlan fault;
  if (parts.size() > 5 && parts[5].size() >= 3) {
    constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EINTR};
    fault.operation = static_cast<platform::FileOperation>(static_cast<unsigned char>(parts[5][0]) %
                                                           platform::kFileOperationKinds);
    fault.occurrence = static_cast<unsigned char>(parts[5][1]);
    fault.error = kErrors[static_cast<unsigned char>(parts[5][2]) % 4];
  }

  platform::FixedClock clock({2026, 12, 22, 13, 5, 9, 50});
  for (int run = 0; run < 2; ++run) {
    platform::setFaultPlan(run == 0 ? fault : platform::FaultPlan{});
    Console console(stream, [](std::string_view) {});
    RunEnvironment environment{console, clock, [](const std::string&) {}, abortOnFault};
    runTalvenor("talvenor.cfg", environment);
  }
  return 0;
}
