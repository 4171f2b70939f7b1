// The parts of the platform layer that are the same on every system.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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

namespace {

// A run is one thread, so the seam needs no locking.
struct FaultState {
  FaultPlan plan;
  std::array<long, kFileOperationKinds> counts{};
};

FaultState& faultState() {
  static FaultState state;
  return state;
}

std::size_t indexOf(FileOperation operation) { return static_cast<std::size_t>(operation); }

}  // namespace

void setFaultPlan(const FaultPlan& plan) {
  FaultState& state = faultState();
  state.plan = plan;
  state.counts.fill(0);
}

long fileOperationCount(FileOperation operation) { return faultState().counts[indexOf(operation)]; }

int plannedFault(FileOperation operation) {
  FaultState& state = faultState();
  const long count = ++state.counts[indexOf(operation)];
  const FaultPlan& plan = state.plan;
  return plan.operation == operation && plan.occurrence == count ? plan.error : 0;
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string pathAsLookedUp(const std::string& path) {
  std::error_code error;
  if (path.empty() || std::filesystem::path(path).is_absolute()) return path;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) return path;
  return path + " in " + directory.string();
}

}  // namespace talvenor::platform
