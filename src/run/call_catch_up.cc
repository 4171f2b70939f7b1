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
    // Its date: the fourth field, between its seventh and eighth double
    // quote, as no field of a record line holds one. A line of another
    // form is no call's record.
    std::size_t quote = 0;
    for (int n = 0; newest_ && n < 7 && quote != std::string::npos; ++n) {
      quote = newest_->find('"', n == 0 ? 0 : quote + 1);
    }
    if (newest_ && quote != std::string::npos) {
      const std::size_t close = newest_->find('"', quote + 1);
      if (close != std::string::npos) newestDate_ = newest_->substr(quote + 1, close - quote - 1);
    }
  } else {
    const int count = text::toIndex(config_.callerCount);
    fillBound_ = count > 1 ? static_cast<std::size_t>(count - 1) : 0;
  }
  history_ = found_;
}

bool CallCatchUp::mayMatch(const std::optional<std::string_view>& logonLine) const {
  if (!newestDate_) return false;
  // The record line holds the date, the logon line's first 8 bytes, with
  // each double quote written as an apostrophe.
  const std::string_view date = logonLine ? logonLine->substr(0, 8) : std::string_view();
  if (date.size() != newestDate_->size()) return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    if ((date[i] == '"' ? '\'' : date[i]) != (*newestDate_)[i]) return false;
  }
  return true;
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
  // This call is not the last, so the one before it is caught up.
  if (waiting_) record(*waiting_);
  waiting_.reset();
  const std::string line = recordLineOf(ended.record);
  const bool taken = mayBeNewest && newest_ && line == *newest_ && takeMatch(ended.record);
  if (!matched_) return;
  // Only as many calls as the history has lines can be matched with them.
  if (since_.size() == sinceBound()) since_.pop_front();
  since_.push_back({line, HistoryUpdater::isExcluded(ended.record, config_)});
  if (!taken) waiting_ = std::move(ended);
}

bool CallCatchUp::takeMatch(const CallerRecord& record) {
  // A call logged again with the newest line's record: the last of them
  // that the history ends as runs after it would have left is the newest
  // line's call. The calls after it are the ones no run recorded.
  if (matched_ && !endsAsRecorded(record)) return false;
  matched_ = true;
  history_ = found_;
  recorded_ = 0;
  recordedToday_ = 0;
  return true;
}

const std::vector<std::string>& CallCatchUp::foundLines() {
  if (foundLines_.empty()) {
    InputChannel in = InputChannel::fromBytes(found_, "MORVELT.TMP");
    while (!in.atEnd()) {
      const std::string held = in.readLine();
      if (!text::trimLeading(held).empty()) foundLines_.push_back(text::trimTrailing(held));
    }
    foundSet_.insert(foundLines_.begin(), foundLines_.end());
  }
  return foundLines_;
}

bool CallCatchUp::endsAsRecorded(const CallerRecord& record) {
  const std::vector<std::string>& held = foundLines();
  const auto holds = [this](const std::string& l) { return foundSet_.count(l) != 0; };
  // Newest first, the history's lines against the lines that this call and
  // those before it (back to the first match) appended: an excluded
  // caller's call always appends its line; any other call appends it
  // unless the history holds it already, when it changes nothing.
  // Once the history's lines are used up, older lines can only have been
  // trimmed when it holds as many as the caller count keeps. A call of a
  // caller who is not excluded removes the repeats from the history, so
  // an earlier excluded call's line may have gone that way.
  const bool full = static_cast<float>(held.size()) >= config_.callerCount;
  auto j = static_cast<std::ptrdiff_t>(held.size()) - 1;
  bool repeatsRemoved = !HistoryUpdater::isExcluded(record, config_);
  if (!repeatsRemoved) j = j - 1;
  if (j < -1) return false;
  for (auto call = since_.rbegin(); call != since_.rend(); ++call) {
    const bool appends = !holds(call->line) || (call->excluded && !repeatsRemoved);
    if (!call->excluded) repeatsRemoved = true;
    if (j < 0) {
      if (appends && !full) return false;
    } else if (held[static_cast<std::size_t>(j)] == call->line) {
      j = j - 1;
    } else if (appends) {
      return false;
    }
  }
  // Calls before those kept cannot tell.
  return true;
}

std::size_t CallCatchUp::sinceBound() { return foundLines().size() + 1; }

void CallCatchUp::lastCallEnded(const CallerRecord& call, int /*firstLine*/, int /*lastLine*/) {
  if (mode_ == Mode::kFill) {
    history_.clear();
    for (const Waiting& earlier : newestCalls_) record(earlier);
    newestCalls_.clear();
    return;
  }
  if (waiting_) record(*waiting_);
  waiting_.reset();
  // A run again with no call since: exactly as without a catch-up.
  if (matches(call) && takeMatch(call)) noCallSince_ = true;
}

}  // namespace talvenor
