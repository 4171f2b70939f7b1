#pragma once

// Several listeners told of the calls of one scan, in the order given: the
// run's catch-up and its statistics share the one pass over the log.

#include <initializer_list>
#include <vector>

#include "scan/log_scanner.h"

namespace talvenor {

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
