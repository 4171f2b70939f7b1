#pragma once

// Adds the current call to the history, removes repeated lines, trims the
// history to the caller count, replaces MORVELT.TMP by the result in one
// step and writes the newest-first list (the bull file). The call is
// appended in memory, so MORVELT.TMP holds either the old history or the
// new one, never the old one with the call added. It handles whole record
// lines and never splits one into fields.

#include <functional>
#include <string>

#include "board/caller_record.h"
#include "board/history_file.h"
#include "board/run_config.h"
#include "board/work_files.h"
#include "platform/warning.h"
#include "textio/input_channel.h"

namespace talvenor {

class HistoryUpdater {
 public:
  // What MORVELT.TMP holds, taken for exclusive use while it is read. A
  // missing file is a history not yet begun.
  static std::string readHistory();

  // Records `call` into the history `historyBytes` held before the run.
  // `callerLog` is the open caller log, closed with the history's files;
  // `afterReplacing` runs once MORVELT.TMP has been replaced, with what it
  // now holds, before the newest-first list is written; not at all when it
  // could not be replaced. Returns what that list holds.
  static HistoryListing update(const CallerRecord& call, const RunConfig& config,
                               const WorkFiles& files, std::string historyBytes,
                               InputChannel& callerLog, const WarningSink& warn,
                               const std::function<void(const std::string&)>& afterReplacing = {});

  // What MORVELT.TMP would hold after a run that recorded `call` into the
  // history `historyBytes`: the same steps, with no file touched.
  // Whether the caller is one the history keeps every call of, repeats
  // included: a name of the configuration's list, or an empty one.
  static bool isExcluded(const CallerRecord& call, const RunConfig& config);

  static std::string recordInMemory(std::string historyBytes, const CallerRecord& call,
                                    const RunConfig& config);

  // N = callerCount + 1, which bounds the trim and the newest-first list; a
  // caller count below 0 stops the run before the history is touched.
  static int listBound(const RunConfig& config);
};

}  // namespace talvenor
