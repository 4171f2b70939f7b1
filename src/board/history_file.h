#pragma once

// The record line of one call, the unit of MORVELT.TMP: eleven fields as a
// quoted-list record, oldest call first in the file. Two records are the
// same exactly when their lines are byte-identical.

#include "board/caller_record.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace talvenor {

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
