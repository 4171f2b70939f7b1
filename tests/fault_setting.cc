/*
 * Converts a fault plan to and from its one-line text form. faultSetting joins the three words,
 * and parseFaultSetting splits and checks them; both take their words from operationName and
 * kErrors, so a new operation or error name is added once and works in both directions.
 */
#include "fault_setting.h"

#include <cerrno>
#include <charconv>

namespace talvenor::testing {
namespace {

struct ErrorEntry {
  int error;
  const char* name;
};

// An errno missing here is written as "?", a word that parseFaultSetting refuses.
constexpr ErrorEntry kErrors[] = {
    {ENOSPC, "ENOSPC"}, {EIO, "EIO"}, {EFBIG, "EFBIG"}, {EACCES, "EACCES"}};

}  // namespace

const char* operationName(platform::FileOperation operation) {
  switch (operation) {
    case platform::FileOperation::kOpen: return "open";
    case platform::FileOperation::kRead: return "read";
    case platform::FileOperation::kWrite: return "write";
    case platform::FileOperation::kSync: return "sync";
    case platform::FileOperation::kRename: return "rename";
    case platform::FileOperation::kClose: return "close";
    case platform::FileOperation::kLock: return "lock";
    case platform::FileOperation::kSetAttributes: return "attributes";
    case platform::FileOperation::kExamine: return "examine";
    case platform::FileOperation::kSyncDirectory: return "dirsync";
    case platform::FileOperation::kRemove: return "remove";
  }
  return "?";
}

const char* errorName(int error) {
  for (const ErrorEntry& entry : kErrors) {
    if (entry.error == error) return entry.name;
  }
  return "?";
}

std::string faultSetting(const platform::FaultPlan& plan) {
  return std::string(operationName(plan.operation)) + " " + std::to_string(plan.occurrence) + " " +
         errorName(plan.error);
}

std::optional<platform::FaultPlan> parseFaultSetting(std::string_view text) {
  const auto first = text.find(' ');
  // Without a first space, npos is passed on; searching from npos + 1 would wrap round to 0.
  const auto second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view operation = text.substr(0, first);
  const std::string_view occurrence = text.substr(first + 1, second - first - 1);
  // Takes the whole rest, so "write 3 EIO x" yields "EIO x", which matches no entry.
  const std::string_view error = text.substr(second + 1);

  platform::FaultPlan plan;
  bool known = false;
  for (const platform::FileOperation candidate : kAllFileOperations) {
    if (operation == operationName(candidate)) {
      plan.operation = candidate;
      known = true;
    }
  }
  const auto [end, status] =
      std::from_chars(occurrence.data(), occurrence.data() + occurrence.size(), plan.occurrence);
  // from_chars stops quietly at the first character that is no digit: "3x" gives 3 with a good
  // status, and only the end check refuses it.
  if (!known || status != std::errc() || end != occurrence.data() + occurrence.size() ||
      plan.occurrence < 1) {
    return std::nullopt;
  }
  for (const ErrorEntry& entry : kErrors) {
    if (error == entry.name) plan.error = entry.error;
  }
  // Relies on a new plan holding error 0, which no entry in kErrors has.
  if (plan.error == 0) return std::nullopt;
  return plan;
}

}  // namespace talvenor::testing
