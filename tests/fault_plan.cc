/*
 * Tallies file operations by kind and gives each its planned errno, or 0. plannedFault advances
 * the same tallies that fileOperationCount reads.
 */
#include "fault_plan.h"

#include <array>
#include <cstddef>

namespace talvenor::platform {
namespace {

// A run is one thread, so the plan needs no locking.
struct FaultState {
  FaultPlan plan;
  std::array<long, kFileOperationKinds> counts{};
};

// Built on first use, so operations are counted even when no plan was ever set.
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
  // Counted before comparing: with {kWrite, 3, ENOSPC} the third write gets ENOSPC, the fourth 0.
  const long count = ++state.counts[indexOf(operation)];
  const FaultPlan& plan = state.plan;
  return plan.operation == operation && plan.occurrence == count ? plan.error : 0;
}

}  // namespace talvenor::platform
