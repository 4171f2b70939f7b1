#include "run/call_catch_up.h"

#include <string_view>

#include "board/history_file.h"
#include "history/history_updater.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

std::string recordLineOf(const CallerRecord& record) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  HistoryFile::writeRecordLine(out, record);
  out.close();
  return bytes.substr(0, bytes.size() - 2);
}

// A logon date "MM-DD-YY" on the run's date "MM-DD-YYYY".
bool isOnDate(const std::string& logonDate, const std::string& runDate) {
  return runDate.size() == 10 && logonDate.size() == 8 &&
         logonDate == runDate.substr(0, 6) + runDate.substr(8, 2);
}

}  // namespace

std::optional<std::string> CallCatchUp::newestLine(const std::string& historyBytes) {
  // Read as the history update loads it, so the line is the one it would
  // compare.
  InputChannel in = InputChannel::fromBytes(historyBytes, "MORVELT.TMP");
  std::optional<std::string> newest;
  while (!in.atEnd()) {
    std::string line = in.readLine();
    if (!text::trimLeading(line).empty()) newest = text::trimTrailing(line);
  }
  return newest;
}

CallCatchUp::CallCatchUp(Mode mode, std::string historyBytes, const RunConfig& config,
                         std::string runDate)
    : mode_(mode), config_(config), runDate_(std::move(runDate)), found_(std::move(historyBytes)) {
  if (mode_ == Mode::kCatchUp) {
    newest_ = newestLine(found_);
  } else {
    const int count = text::toIndex(config_.callerCount);
    fillBound_ = count > 1 ? static_cast<std::size_t>(count - 1) : 0;
  }
  history_ = found_;
}

bool CallCatchUp::mayMatch(const std::optional<std::string_view>& logonLine) const {
  if (!newest_) return false;
  if (!logonLine) return true;
  // The record line holds the date, the logon line's first 8 bytes, as a
  // quoted field; a double quote in it is written as an apostrophe.
  std::string date = "\"" + std::string(logonLine->substr(0, 8)) + "\",";
  for (std::size_t i = 1; i + 2 < date.size(); ++i) {
    if (date[i] == '"') date[i] = '\'';
  }
  return newest_->find(date) != std::string::npos;
}

bool CallCatchUp::matches(const CallerRecord& record) const {
  return newest_ && recordLineOf(record) == *newest_;
}

void CallCatchUp::record(const Waiting& call) {
  history_ = HistoryUpdater::recordInMemory(std::move(history_), call.record, config_);
  if (recorded_ == 0) firstLine_ = call.firstLine;
  lastLine_ = call.lastLine;
  recorded_ = recorded_ + 1;
  if (isOnDate(call.record.date, runDate_)) recordedToday_ = recordedToday_ + 1;
}

void CallCatchUp::callEnded(const EndedCall& call) {
  // A run after this call would have stopped and recorded nothing.
  if (!call.recordable) return;
  if (mode_ == Mode::kFill) {
    if (fillBound_ == 0) return;
    if (newestCalls_.size() == fillBound_) newestCalls_.pop_front();
    newestCalls_.push_back({call.record(), call.firstLine, call.lastLine});
    return;
  }
  const bool mayBeNewest = mayMatch(call.logonLine);
  if (!matched_ && !mayBeNewest) return;
  Waiting ended{call.record(), call.firstLine, call.lastLine};
  if (mayBeNewest && matches(ended.record)) {
    // A later call of the newest line's: what came before it is recorded.
    matched_ = true;
    history_ = found_;
    waiting_.reset();
    recorded_ = 0;
    recordedToday_ = 0;
    return;
  }
  if (!matched_) return;
  // This call is not the last, so the one before it is caught up.
  if (waiting_) record(*waiting_);
  waiting_ = std::move(ended);
}

void CallCatchUp::lastCallEnded(const CallerRecord& call, int /*firstLine*/, int /*lastLine*/) {
  if (mode_ == Mode::kFill) {
    history_.clear();
    for (const Waiting& earlier : newestCalls_) record(earlier);
    newestCalls_.clear();
    return;
  }
  if (matches(call)) {
    // A run again with no call since: exactly as without a catch-up.
    noCallSince_ = true;
    history_ = found_;
    waiting_.reset();
    recorded_ = 0;
    recordedToday_ = 0;
    return;
  }
  if (waiting_) record(*waiting_);
  waiting_.reset();
}

}  // namespace talvenor
