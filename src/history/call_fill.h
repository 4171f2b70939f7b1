#pragma once

// A first install's calls: the newest `callerCount` calls of the log, into
// an empty history, oldest first; the last of them the run records itself.
// Only the newest are ever parsed: the scan's calls wait in a ring of
// callerCount - 1 places, each keeping its texts' room for the next call.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/recorded_calls.h"

namespace talvenor {

class CallFill : public RecordedCalls {
 public:
  CallFill(std::string historyBytes, const RunConfig& config);

  void callEnded(const EndedCall& call) override;
  void lastCallEnded(const CallerRecord& call, const CallPlace& place) override;

 private:
  struct KeptCall {
    CallerRecord scanned;
    bool hasLogonLine = false;
    std::string logonLine;
    int firstLine = 0;
    int lastLine = 0;
    void (*parseLogonLine)(std::string_view line, CallerRecord& record) = nullptr;
  };
  std::vector<KeptCall> newestCalls_;
  std::size_t next_ = 0;
  std::size_t calls_ = 0;
  std::size_t bound_ = 0;
};

}  // namespace talvenor
