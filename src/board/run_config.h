#pragma once

#include <string>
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
};

}  // namespace talvenor
