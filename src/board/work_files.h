#pragma once

// The names of the files a run works with in the current directory: the
// state that all stations of a board share, and the five work files of one
// station.

#include <string>

namespace talvenor {

// Shared by every station that runs in the directory.
struct SharedFiles {
  // The date of the last run and the calls counted on it.
  static constexpr const char* kCounter = "count.dat";
  // The history: one record line per recent caller, oldest first.
  static constexpr const char* kHistory = "MORVELT.TMP";
  // Locked by a run from before its scan until its work files are gone.
  static constexpr const char* kLock = "MORVELT.LCK";
};

// Named after the station id so that stations sharing a directory never
// share one.
struct WorkFiles {
  std::string bullFile;  // newest-first list
  std::string lcFile;    // trimmed history
  std::string tiFile;    // minutes capture
  std::string buFile;    // the bulletin before it is published
  std::string tmpFile;   // the current call's record line

  static WorkFiles forStation(const std::string& stationId);
};

}  // namespace talvenor
