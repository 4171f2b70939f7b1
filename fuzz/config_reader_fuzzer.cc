// A configuration file of any bytes, read as a run reads it. A stop is
// allowed; a configuration that reads must hold what a run relies on.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "platform/paths.h"
#include "platform/run_failure.h"
#include "run/config_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvenor::fuzz::scratchDir();
  talvenor::fuzz::writeScratchFile("TALVENOR.CFG",
                                   std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const talvenor::RunConfig config =
        talvenor::readConfig(talvenor::locateConfigFile("talvenor.cfg"));
    if (!talvenor::platform::isPlainFileName(config.stationId)) std::abort();
    if (!(config.callerCount >= 0.0f) || config.callerCount > 32765.0f ||
        std::floor(config.callerCount) != config.callerCount) {
      std::abort();
    }
  } catch (const talvenor::RunFailure&) {
  }
  return 0;
}
