#pragma once

// Adds the current call to the history, removes repeated lines, trims the
// history to the caller count and lists it newest first. It works on the
// history's bytes in memory and gives back what the run then puts on disk:
// the new MORVELT.TMP and the newest-first list the bulletin is made from.
// It handles whole record lines and never splits one into fields.

#include <string>
#include <vector>

#include "board/caller_record.h"
#include "board/history_file.h"
#include "board/run_config.h"

namespace talvenor {

// What recording one call makes of the history.
struct HistoryUpdate {
  // What MORVELT.TMP holds from now on: the trimmed history.
  std::string history;
  // The newest-first list: record lines with their CR LF, newest first.
  std::string newestFirst;
  // For each line of that list, the line of `history` it came from.
  std::vector<int> sourceLines;
  // The call's line was compared with the history's (its caller is not
  // excluded), which a run did through its own work file.
  bool currentLineCompared = false;
};

class HistoryUpdater {
 public:
  // What MORVELT.TMP holds, taken for exclusive use while it is read. A
  // missing file is a history not yet begun.
  static std::string readHistory();

  // Records `call` into the history `historyBytes` held before the run.
  static HistoryUpdate update(const CallerRecord& call, const RunConfig& config,
                              std::string historyBytes);

  // What MORVELT.TMP would hold after a run that recorded `call` into the
  // history `historyBytes`: the history of update() alone.
  static std::string recordInMemory(std::string historyBytes, const CallerRecord& call,
                                    const RunConfig& config);

  // Whether the caller is one the history keeps every call of, repeats
  // included: a name of the configuration's list, or an empty one.
  static bool isExcluded(const CallerRecord& call, const RunConfig& config);

  // N = callerCount + 1, which bounds the trim and the newest-first list; a
  // caller count below 0 stops the run before the history is touched.
  static int listBound(const RunConfig& config);
};

}  // namespace talvenor
