#pragma once

// What the caller-log scan tells of each call as it reads the log, to
// listeners of any layer above it: the run's record of the calls since the
// history's newest line (or a fill's newest calls) in the history layer,
// and the log's statistics in the scan's.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "board/caller_record.h"

namespace talvenor {

// A call of the log: the stretch from a call header to the next one, or, as
// long as the log has shown no call header, from a logon line to the next.
// What the scan holds when a call ends is what a run on the log cut just
// after it would record.
struct EndedCall {
  // The call's lines, from its first to the line before the next call.
  int firstLine = 0;
  int lastLine = 0;
  // Its bytes in the log: from the start of its first line to the start of
  // the next call's.
  std::uint64_t firstByte = 0;
  std::uint64_t endByte = 0;
  // False when a run on the log cut after this call would stop on one of
  // its lines the scan could not take: that run records nothing.
  bool recordable = true;
  // The logon line whose fields the call carries (its own or an earlier
  // call's), or nothing when the log has shown none.
  std::optional<std::string_view> logonLine;
  // The call's fields as far as the scan sets them itself; those of the
  // logon line are still to be parsed.
  const CallerRecord* scanned = nullptr;
  // The scan's parser of a logon line's fields into a record.
  void (*parseLogonLine)(std::string_view line, CallerRecord& record) = nullptr;

  // The whole record, the logon line parsed. A listener that can tell from
  // the logon line that it has no use for the record never makes it.
  CallerRecord record() const;
};

// Where the last call stands in the log, by its bytes.
struct CallPlace {
  std::uint64_t firstByte = 0;
  std::uint64_t endByte = 0;
};

// Told of each call of the log as the scan reads it, oldest first.
class CallListener {
 public:
  virtual ~CallListener() = default;
  // Every call but the last, as soon as the next one begins.
  virtual void callEnded(const EndedCall& call) = 0;
  // The last call (the whole log when it holds no call), once the scan has
  // left its record in the current call; its bytes end where the log does.
  virtual void lastCallEnded(const CallerRecord& call, const CallPlace& place) = 0;
};

// Several listeners told of the calls of one scan, in the order given: the
// run's record of calls and its statistics share the one pass over the log.
class CallListeners : public CallListener {
 public:
  CallListeners(std::initializer_list<CallListener*> listeners) {
    for (CallListener* listener : listeners) {
      if (listener != nullptr) listeners_.push_back(listener);
    }
  }

  void callEnded(const EndedCall& call) override {
    for (CallListener* listener : listeners_) listener->callEnded(call);
  }
  void lastCallEnded(const CallerRecord& call, const CallPlace& place) override {
    for (CallListener* listener : listeners_) listener->lastCallEnded(call, place);
  }

 private:
  std::vector<CallListener*> listeners_;
};

}  // namespace talvenor
