#include "board/run_config.h"

#include "textio/text_ops.h"

namespace talvenor {

// One slot past the last name: that slot is empty, so an empty name always
// counts as excluded.
bool RunConfig::excludes(std::string_view callerName) const {
  const std::string name = text::upperCase(callerName);
  for (int j = 0; j <= exclusionCount(); ++j) {
    const std::string slot =
        j < exclusionCount() ? exclusionNames[static_cast<std::size_t>(j)] : "";
    if (text::textEquals(text::upperCase(slot), name)) return true;
  }
  return false;
}

}  // namespace talvenor
