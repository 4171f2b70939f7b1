#pragma once

// The fault plan that the tests' faulty build of talvenor takes from its
// environment: "OPERATION N ERROR", such as "write 3 ENOSPC".

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "fault_plan.h"

namespace talvenor::testing {

inline constexpr const char* kFaultVariable = "TALVENOR_TEST_FAULT";
inline constexpr const char* kOperationCountsVariable = "TALVENOR_TEST_OPERATION_COUNTS";

inline constexpr std::array<platform::FileOperation, platform::kFileOperationKinds>
    kAllFileOperations = {
        platform::FileOperation::kOpen,    platform::FileOperation::kRead,
        platform::FileOperation::kWrite,   platform::FileOperation::kSync,
        platform::FileOperation::kRename,  platform::FileOperation::kClose,
        platform::FileOperation::kLock,    platform::FileOperation::kSetAttributes,
        platform::FileOperation::kExamine, platform::FileOperation::kSyncDirectory,
        platform::FileOperation::kRemove};

// "open", "read", "write", "sync", "rename", "close", "lock", "attributes",
// "examine", "dirsync", "remove".
const char* operationName(platform::FileOperation operation);

// The errno names the fault tests use ("ENOSPC", "EIO", "EFBIG", "EACCES").
const char* errorName(int error);

std::string faultSetting(const platform::FaultPlan& plan);
std::optional<platform::FaultPlan> parseFaultSetting(std::string_view text);

}  // namespace talvenor::testing
