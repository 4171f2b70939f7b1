#pragma once

// The last-callers bulletin: banner, credit, column titles, one row per
// call of the newest-first list, and a footer with the processing time and
// the calls received since midnight. Colour codes ("@X" and two hex digits)
// are plain text to us and count as columns like any other byte; the board
// replaces them when it shows the bulletin. The caller text of a row is
// shown, never obeyed (see caller_text.h).

#include <string>

#include "board/caller_record.h"
#include "board/history_file.h"
#include "platform/clock.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace talvenor {

class BulletinWriter {
 public:
  // Shown after "@X07" on line 2, within the 80 columns of the screen.
  static constexpr const char* kCreditText = "The latest callers of this board, newest first";

  // The bulletin made from the newest-first list `newestFirst` (record
  // lines, read as the list `listName`) into `bulletin`. A record that
  // cannot be read stops the run, naming its line in the history where
  // `listing` tells it; `bulletin` then holds what was made before it.
  static void make(const std::string& newestFirst, const std::string& listName, float dailyCount,
                   platform::Clock& clock, const HistoryListing& listing, std::string& bulletin);

  // The bulletin's lines from the newest-first list.
  static void writeBulletin(InputChannel& list, OutputChannel& out, float dailyCount,
                            platform::Clock& clock, const HistoryListing& listing = {});
  static void writeRow(OutputChannel& out, const CallerRecord& record);
};

}  // namespace talvenor
