#pragma once

// Adds the current call to the history, removes repeated lines, trims the
// history to the caller count, replaces MORVELT.TMP by the result in one
// step and writes the newest-first list (the bull file). The call is
// appended in memory, so MORVELT.TMP holds either the old history or the
// new one, never the old one with the call added. It handles whole record
// lines and never splits one into fields.

#include "board/caller_record.h"
#include "board/history_file.h"
#include "board/run_config.h"
#include "board/work_files.h"
#include "platform/warning.h"
#include "textio/input_channel.h"

namespace talvenor {

class HistoryUpdater {
 public:
  // `callerLog` is the open caller log, closed with the history's files.
  // Returns what the newest-first list holds.
  static HistoryListing update(const CallerRecord& call, const RunConfig& config,
                               const WorkFiles& files, InputChannel& callerLog,
                               const WarningSink& warn);
};

}  // namespace talvenor
