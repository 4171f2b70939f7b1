#pragma once

// Adds the current call to MORVELT.TMP, removes repeated lines, trims the
// history to the caller count, rewrites MORVELT.TMP and writes the
// newest-first list (the bull file). It handles whole record lines and
// never splits one into fields.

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
