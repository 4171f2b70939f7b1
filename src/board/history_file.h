#pragma once

// The record line of one call, the unit of MORVELT.TMP: eleven fields as a
// quoted-list record, oldest call first in the file. Two records are the
// same exactly when their lines are byte-identical.

#include <string>
#include <vector>

#include "board/caller_record.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace talvenor {

// What the history update listed in the newest-first list: the bulletin
// writer points at the history's own line when a record cannot be read.
struct HistoryListing {
  // The line of the trimmed history each row was listed from, row 1 (the
  // newest) first.
  std::vector<int> sourceLines;
  // MORVELT.TMP was rewritten with the trimmed history, so those lines are
  // its own.
  bool historyRewritten = false;

  // Where row `row` came from, as "MORVELT.TMP line N" when the history
  // holds it, else empty.
  std::string historyLineOf(int row) const;
};

struct HistoryFile {
  static constexpr std::size_t kRecordLength = 120;

  // The record line has no escape for a double quote: one inside a text
  // would put every later reading of the history out of step, so each
  // becomes an apostrophe. Every write of a record goes through here, so
  // the same call always gives the same bytes.
  static void writeRecordLine(OutputChannel& out, const CallerRecord& record);
  // The eleven fields of the next line, by list input.
  static CallerRecord readRecord(InputChannel& in);
};

}  // namespace talvenor
