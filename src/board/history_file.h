#pragma once

// The record line of one call, the unit of MORVELT.TMP: eleven fields as a
// quoted-list record, oldest call first in the file. Two records are the
// same exactly when their lines are byte-identical.

#include <optional>
#include <string>
#include <string_view>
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

  // The line of MORVELT.TMP row `row` came from, when the history holds it.
  std::optional<int> historyLineOf(int row) const;
};

struct HistoryFile {
  static constexpr std::size_t kRecordLength = 120;

  // The record line has no escape for a double quote: one inside a text
  // would put every later reading of the history out of step, so each
  // becomes an apostrophe. Every write of a record goes through here, so
  // the same call always gives the same bytes.
  static void writeRecordLine(OutputChannel& out, const CallerRecord& record);
  // The record line of `record`, without its line end.
  static std::string recordLineOf(const CallerRecord& record);
  // A text field's byte as the record line holds it.
  static char asWritten(char c) { return c == '"' ? '\'' : c; }
  // Whether `raw`, written as a text field, gives `field`.
  static bool writesAs(std::string_view raw, std::string_view field);
  // The date and the time fields of a record line as a run writes it (the
  // fourth field, between its seventh and eighth double quote, and the
  // last, between the last two; no field holds one); nothing for a line of
  // another form.
  static std::optional<std::string> dateOf(std::string_view line);
  static std::optional<std::string> timeOf(std::string_view line);
  // A history's non-blank lines, oldest first, their trailing spaces
  // removed, read as the history update loads them.
  static std::vector<std::string> nonBlankLines(const std::string& historyBytes);
  // The eleven fields of the next line, by list input. A record that
  // cannot be read stops the run at the line where it starts.
  static CallerRecord readRecord(InputChannel& in);
  // The same, for a record whose own place is line `line` of `file`: a
  // failure names that place rather than the line of `in`.
  static CallerRecord readRecord(InputChannel& in, std::string_view file, int line);
};

}  // namespace talvenor
