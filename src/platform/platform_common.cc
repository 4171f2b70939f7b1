// The parts of the platform layer that are the same on every system.

#include "platform/platform.h"
#include "platform/run_failure.h"

namespace talvenor::platform {

bool copyFileReplacingOrWarn(const std::string& from, const std::string& to,
                             const WarningSink& warn, std::string_view consequence) {
  try {
    copyFileReplacing(from, to);
    return true;
  } catch (const RunFailure& failure) {
    warn(std::string(consequence) + ": " + failure.what());
    return false;
  }
}

}  // namespace talvenor::platform
