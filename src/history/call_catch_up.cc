#include "history/call_catch_up.h"

#include <algorithm>
#include <string_view>

#include "board/history_file.h"
#include "history/history_updater.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {

std::optional<long long> CallCatchUp::momentOf(std::string_view date, std::string_view time) {
  // "MM-DD-YY" and "HH:MM"; a year below 80 is of the 2000s, any other of
  // the 1900s.
  if (date.size() != 8 || date[2] != '-' || date[5] != '-' || time.size() != 5 || time[2] != ':') {
    return std::nullopt;
  }
  const auto two = [](std::string_view text, std::size_t at) -> int {
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
  };
  const int parts[] = {two(date, 6), two(date, 0), two(date, 3), two(time, 0), two(time, 3)};
  long long moment = 0;
  for (int i = 0; i < 5; ++i) {
    if (parts[i] < 0) return std::nullopt;
    const int value = i == 0 ? (parts[0] < 80 ? 2000 + parts[0] : 1900 + parts[0]) : parts[i];
    moment = moment * 100 + value;
  }
  return moment;
}

std::optional<std::string> CallCatchUp::newestLine(const std::string& historyBytes) {
  // Read as the history update loads it, so the line is the one it would
  // compare.
  std::vector<std::string> lines = HistoryFile::nonBlankLines(historyBytes);
  if (lines.empty()) return std::nullopt;
  return std::move(lines.back());
}

CallCatchUp::CallCatchUp(std::string historyBytes, const RunConfig& config,
                         std::optional<LogPosition> position)
    : RecordedCalls(std::move(historyBytes), config), position_(std::move(position)) {
  newest_ = newestLine(found_);
  // Its date and time; a line of another form is no call's record.
  if (newest_) newestDate_ = HistoryFile::dateOf(*newest_);
  if (newestDate_) newestTime_ = HistoryFile::timeOf(*newest_);
  if (newestTime_) newestMoment_ = momentOf(*newestDate_, *newestTime_);
  // Only a log that a run recorded the history from can be told to have
  // been started afresh: its place no longer holds the call.
  laterCallsOnly_ = newestMoment_.has_value() && position_.has_value();
}

bool CallCatchUp::mayMatch(const std::optional<std::string_view>& logonLine) const {
  if (!newestDate_) return false;
  // The record line holds the date, the logon line's first 8 bytes, as a
  // text field is written.
  const std::string_view date = logonLine ? logonLine->substr(0, 8) : std::string_view();
  if (!HistoryFile::writesAs(date, *newestDate_)) return false;
  // The time too, columns 11 to 15 of a line that holds them: most calls of
  // a busy day are passed over without a record made.
  return !newestTime_ || !logonLine || logonLine->size() < 15 ||
         HistoryFile::writesAs(logonLine->substr(10, 5), *newestTime_);
}

bool CallCatchUp::matches(const CallerRecord& record) const {
  return newest_ && HistoryFile::recordLineOf(record) == *newest_;
}

const CallCatchUp::Made& CallCatchUp::made(const EndedCall& call) {
  // Calls alike (a log of call headers under one logon line, a sysop's test
  // calls) are made once: the logon line and what the scan set decide the
  // record.
  const std::string_view logon = call.logonLine.value_or(std::string_view());
  const CallerRecord& s = *call.scanned;
  const CallerRecord& m = made_.scanned;
  if (made_.valid && made_.hasLogonLine == call.logonLine.has_value() && made_.logonLine == logon &&
      m.minutes == s.minutes && m.uploads == s.uploads && m.downloads == s.downloads &&
      m.messages == s.messages && m.status == s.status && m.name == s.name && m.speed == s.speed &&
      m.node == s.node && m.date == s.date && m.city == s.city && m.time == s.time) {
    return made_;
  }
  made_.valid = true;
  made_.hasLogonLine = call.logonLine.has_value();
  made_.logonLine.assign(logon);
  made_.scanned = s;
  made_.record = call.record();
  made_.line = HistoryFile::recordLineOf(made_.record);
  made_.excluded = HistoryUpdater::isExcluded(made_.record, config_);
  return made_;
}

void CallCatchUp::record(const EndedCall& call) {
  const Made& m = made(call);
  RecordedCalls::record(m.record, call.firstLine, call.lastLine, &m.line, m.excluded);
}

bool CallCatchUp::isAtPosition(std::uint64_t firstByte, std::uint64_t endByte,
                               const std::string& recordLine) const {
  // A call that has grown since (lines the board added after the run) is
  // still the call.
  return position_ && !atPosition_ && firstByte == position_->firstByte &&
         endByte >= position_->endByte && recordLine == position_->recordLine;
}

void CallCatchUp::callEnded(const EndedCall& call) {
  if (position_ && !atPosition_ && !positionMissed_) {
    if (call.firstByte == position_->firstByte &&
        isAtPosition(call.firstByte, call.endByte, made(call).line)) {
      atPosition_ = true;
      startAfterMatch();
      return;
    }
    // Before the place no call is new, and none is looked at further: a
    // log that holds the history's calls many times over costs one pass.
    if (call.firstByte < position_->firstByte) {
      if (laterCallsOnly_) keepIfLater(call);
      return;
    }
    // No call stands at the place: the log is another one from here on.
    positionMissed_ = true;
  }
  if (!matched_ && laterCallsOnly_) keepIfLater(call);
  // A run after this call would have stopped and recorded nothing.
  if (!call.recordable) return;
  if (atPosition_) {
    record(call);
    return;
  }
  const bool mayBeNewest = mayMatch(call.logonLine);
  if (!matched_ && !mayBeNewest) return;
  const Made& ended = made(call);
  const bool isNewest = mayBeNewest && newest_ && ended.line == *newest_;
  if (!matched_) {
    if (!isNewest) return;
    startAfterMatch();
  } else {
    // Not the last call, so it is recorded; a copy of the newest line's
    // record may turn out to be its call.
    record(call);
    if (isNewest) takeMatch(ended.record);
  }
  // Only as many calls as the history has lines can be matched with them.
  if (since_.size() == sinceBound()) since_.pop_front();
  since_.push_back({ended.line, ended.excluded});
}

void CallCatchUp::keepIfLater(const EndedCall& call) {
  // The moment of the call from its logon line's own columns: the date in
  // 1 to 8, the time in 11 to 15.
  std::optional<long long> moment;
  if (call.logonLine && call.logonLine->size() >= 15) {
    moment = momentOf(call.logonLine->substr(0, 8), call.logonLine->substr(10, 5));
  }
  if (!moment || *moment <= *newestMoment_) {
    // An older call: the log is no new one, and what was kept goes.
    laterCallsOnly_ = false;
    if (recordedCalls() > 0) forgetRecorded();
    return;
  }
  if (call.recordable) record(call);
}

void CallCatchUp::startAfterMatch() {
  matched_ = true;
  forgetRecorded();
}

void CallCatchUp::takeMatch(const CallerRecord& record) {
  // A call logged again with the newest line's record, recorded since the
  // earlier match: it is the newest line's call when recording the calls
  // up to it left the history as the run found it (the calls between
  // changed nothing, or a full history went round to the same lines), or
  // when the history ends as runs after this call would have left it.
  if (table_.holdsFound() || endsAsRecorded(record)) startAfterMatch();
}

const std::vector<std::string>& CallCatchUp::foundLines() {
  if (foundLines_.empty()) {
    foundLines_ = HistoryFile::nonBlankLines(found_);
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

void CallCatchUp::lastCallEnded(const CallerRecord& call, const CallPlace& place) {
  noteLastCall(call, place);
  if (isAtPosition(place.firstByte, place.endByte, lastRecordLine())) {
    startAfterMatch();
    noCallSince_ = true;
    return;
  }
  // After the position's call, the last call is a new one, whatever its
  // record.
  if (atPosition_) return;
  if (!matched_ && laterCallsOnly_) {
    const std::optional<long long> moment = momentOf(call.date, call.time);
    newLog_ = moment && *moment > *newestMoment_;
    if (newLog_) return;
    // Not a new log: the calls kept are not caught up.
    forgetRecorded();
  }
  // A run again with no call since: exactly as without a catch-up.
  if (!matches(call)) return;
  if (!matched_) {
    startAfterMatch();
    noCallSince_ = true;
    return;
  }
  if (endsAsRecorded(call) || recordingLeavesFound(call)) {
    startAfterMatch();
    noCallSince_ = true;
  }
}

bool CallCatchUp::recordingLeavesFound(const CallerRecord& call) {
  // On a copy: the run records its last call itself.
  HistoryTable copy(table_.bytes(), config_);
  copy.record(call);
  return copy.bytes() == found_;
}

}  // namespace talvenor
