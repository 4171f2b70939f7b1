#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvenor {

// The settings of one run, from the configuration file only.
struct RunConfig {
  std::string stationId;
  std::string callerLogPath;
  std::string bulletinPath;
  float callerCount = 0.0f;
  // In configuration order; as many as the file holds.
  std::vector<std::string> exclusionNames;

  int exclusionCount() const { return static_cast<int>(exclusionNames.size()); }
  // Whether a caller of this name is never listed: one of the names, letter
  // case ignored, or an empty name, which always is.
  bool excludes(std::string_view callerName) const;
};

}  // namespace talvenor
