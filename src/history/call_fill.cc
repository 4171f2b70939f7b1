/*
 * Holds back a log's recordable calls in a ring while the scan runs, then records the kept ones in
 * log order once the last call is told.
 */
#include "history/call_fill.h"

#include <algorithm>

#include "textio/text_ops.h"

namespace talvenor {

CallFill::CallFill(std::string historyBytes, const RunConfig& config)
    : RecordedCalls(std::move(historyBytes), config) {
  const int count = text::toIndex(config_.callerCount);
  // A count of 1 or less gives 0, and callEnded() then returns before its modulo by `bound_`.
  bound_ = count > 1 ? static_cast<std::size_t>(count - 1) : 0;
}

void CallFill::callEnded(const EndedCall& call) {
  if (!call.recordable || bound_ == 0) return;
  // Until the ring is full, `next_` equals its size, so the place just added is the one filled.
  if (newestCalls_.size() < bound_) newestCalls_.emplace_back();
  KeptCall& kept = newestCalls_[next_];
  next_ = (next_ + 1) % bound_;
  calls_ = calls_ + 1;
  kept.scanned = *call.scanned;
  kept.hasLogonLine = call.logonLine.has_value();
  if (kept.hasLogonLine) kept.logonLine.assign(*call.logonLine);
  kept.firstLine = call.firstLine;
  kept.lastLine = call.lastLine;
  kept.parseLogonLine = call.parseLogonLine;
}

void CallFill::lastCallEnded(const CallerRecord& call, const CallPlace& place) {
  noteLastCall(call, place);
  table_.clear();
  // Oldest first: the ring's next place holds the oldest once it is full.
  const std::size_t kept = std::min(calls_, newestCalls_.size());
  for (std::size_t i = 0; i < kept; ++i) {
    // With four places, six calls leave `next_` at 2 and are read as 2, 3, 0, 1; two calls as 0,
    // 1.
    const KeptCall& earlier =
        newestCalls_[(next_ + newestCalls_.size() - kept + i) % newestCalls_.size()];
    EndedCall ended;
    ended.scanned = &earlier.scanned;
    ended.parseLogonLine = earlier.parseLogonLine;
    if (earlier.hasLogonLine) ended.logonLine = earlier.logonLine;
    record(ended.record(), earlier.firstLine, earlier.lastLine);
  }
  // `ended` points into the ring, so this waits until the loop is done.
  newestCalls_.clear();
}

}  // namespace talvenor
