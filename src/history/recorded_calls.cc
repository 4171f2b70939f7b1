/*
 * Records calls one by one into a table of the history, counting them by logon date and keeping
 * their span of log lines, until forgetRecorded() starts over.
 */
#include "history/recorded_calls.h"

#include "board/history_file.h"

namespace talvenor {
namespace {

// The logon date "MM-DD-YY" of a day "MM-DD-YYYY".
std::string logonDateOf(const std::string& day) {
  // "12-22-2026" gives "12-22-" and "26"; any other length gives an empty date, which recordedOn()
  // answers with 0.
  return day.size() == 10 ? day.substr(0, 6) + day.substr(8, 2) : std::string();
}

}  // namespace

// found_ is declared before table_, so it is filled when the table is built from it.
RecordedCalls::RecordedCalls(std::string historyBytes, const RunConfig& config)
    : config_(config), found_(std::move(historyBytes)), table_(found_, config) {}

int RecordedCalls::recordedOn(const std::string& day) const {
  const std::string date = logonDateOf(day);
  const auto found = recordedOn_.find(date);
  return date.empty() || found == recordedOn_.end() ? 0 : found->second;
}

void RecordedCalls::record(const CallerRecord& call, int firstLine, int lastLine,
                           const std::string* line, bool excluded) {
  if (line != nullptr && table_.inForm()) {
    table_.record(*line, excluded);
  } else {
    table_.record(call);
  }
  if (recorded_ == 0) firstLine_ = firstLine;
  lastLine_ = lastLine;
  recorded_ = recorded_ + 1;
  if (call.date.size() == 8) ++recordedOn_[call.date];
}

void RecordedCalls::forgetRecorded() {
  table_.reset();
  // The zero count also makes the next record() set firstLine_ anew.
  recorded_ = 0;
  recordedOn_.clear();
}

void RecordedCalls::noteLastCall(const CallerRecord& call, const CallPlace& place) {
  lastPlace_ = place;
  lastRecordLine_ = HistoryFile::recordLineOf(call);
}

}  // namespace talvenor
