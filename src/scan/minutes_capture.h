#pragma once

// Sets the minutes on line from columns 21 to 23 of a minutes line: the
// text goes out as one print-form line and comes back as one list-input
// number, so the value is exactly what that reading gives.

#include <string>

#include "board/caller_record.h"

namespace talvenor {

class MinutesCapture {
 public:
  explicit MinutesCapture(std::string tiFile) : tiFile_(std::move(tiFile)) {}
  void capture(const std::string& line, CallerRecord& call);

 private:
  float readBackFromFile(const std::string& minutesText);
  static float readBackFromMemory(const std::string& minutesText, const std::string& name);

  std::string tiFile_;
  bool fileRoundTripDone_ = false;
};

}  // namespace talvenor
