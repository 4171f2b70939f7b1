#pragma once

// Cuts one logon line (column 3 holds "-") into the date, time, node, name,
// connect speed and city of the current call, by fixed columns and the
// characters ")" and "(". Only columns 1 to 62 are looked at. A few short
// lines ask a text operation for a negative count, which stops the run.

#include <string>

#include "board/caller_record.h"
#include "board/console.h"

namespace talvenor {

class LogonLineParser {
 public:
  explicit LogonLineParser(Console& console) : console_(console) {}
  void parse(const std::string& line, CallerRecord& call);

 private:
  Console& console_;
};

}  // namespace talvenor
