#pragma once

// The history (MORVELT.TMP) as JSON for a board's web page: an array with
// one object per record line, oldest first, the eleven fields by their
// names in file order, texts converted from code page 437 to UTF-8 and
// numbers as numbers (whole numbers without a fraction).

#include <string>
#include <vector>

#include "board/caller_record.h"
#include "bulletin/view_output.h"
#include "textio/input_channel.h"

namespace talvenor::bulletin {

// Reads every line of `history` to its end and passes over blank lines
// (empty or spaces only) as the history update does. A line that is no
// record (it gives fewer or more than eleven fields, or a number the record
// cannot hold) fails: "MORVELT.TMP line 3 is not a history record: ...".
std::string historyJson(InputChannel& history);

// The same, as the records are read.
void writeHistoryJson(InputChannel& history, ViewOutput& out);

// The records of `history`, oldest first, read by the same rule.
std::vector<CallerRecord> historyRecords(InputChannel& history);

// The same, one at a time: false at the end of the history. Where
// `history` reads a stretch of the file, `linesBefore` lines come before
// it, for the line a failure names.
bool nextHistoryRecord(InputChannel& history, CallerRecord& record, int linesBefore = 0);

}  // namespace talvenor::bulletin
