#pragma once

// The names of the files a run works with in the current directory: the
// state that all stations of a board share, and the five work files of one
// station, which are the record a stopped run leaves for the sysop.

#include <string>
#include <vector>

#include "platform/warning.h"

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

// What the work files hold at each step of a run, kept in memory: a run
// that completes writes none of them, and a run that stops leaves each one
// as the step it stopped at has it (the ti file from a minutes capture
// until its number is read back, the TMP file during the removal of
// repeats, the lc file with the trimmed history from the trim on, the bull
// file with the newest-first list and the bu file with the bulletin until
// the run is done), so the sysop finds how far it got.
class StopRecord {
 public:
  enum class File { kBull, kLc, kTi, kBu, kTmp };

  explicit StopRecord(WorkFiles files) : files_(std::move(files)) {}

  const WorkFiles& files() const { return files_; }
  const std::string& nameOf(File file) const;

  // The run makes `file` now: its name is cleared at once, as the file's
  // creation would clear it (a leftover goes; a directory there stops the
  // run), and from here a stop leaves `bytes` in it.
  void hold(File file, std::string bytes);
  // What a stop leaves in `file`, which the run already holds, from here.
  void change(File file, std::string bytes);
  // The run is done with `file`: a stop leaves none.
  void drop(File file);
  // The run makes `file` and is done with it within one step: only its
  // name is cleared.
  void pass(File file);

  // Writes every file held, in the order they were made; a failure throws
  // as that file's writing would. A file written stays held.
  void write();
  // At a stop, after the stop's own failure: as much as can be written, in
  // silence, since the stop line is what the sysop needs.
  void writeAtStop() noexcept;
  // At the end of a complete run: the files `write` put on disk go again,
  // a failure told to `warn`.
  void removeWritten(const WarningSink& warn);

 private:
  struct Held {
    File file;
    std::string bytes;
    bool written = false;
  };
  Held* find(File file);

  WorkFiles files_;
  std::vector<Held> held_;
};

}  // namespace talvenor
