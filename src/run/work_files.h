#pragma once

#include <string>

namespace talvenor {

// The five work files of a run, in the current directory, named after the
// station id so that stations sharing a directory never share one.
struct WorkFiles {
  std::string bullFile;  // newest-first list
  std::string lcFile;    // trimmed history
  std::string tiFile;    // minutes capture
  std::string buFile;    // the bulletin before it is published
  std::string tmpFile;   // the current call's record line

  static WorkFiles forStation(const std::string& stationId);
};

}  // namespace talvenor
