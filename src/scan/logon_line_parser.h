#pragma once

// Cuts one logon line (column 3 holds "-") into the date, time, node, name,
// connect speed and city of the current call, by fixed columns and the
// characters ")" and "(". Only columns 1 to 62 are looked at. A few short
// lines ask a text operation for a negative count, which stops the run:
// the failure says which field the line was too short for.

#include <string>

#include "board/caller_record.h"

namespace talvenor {

class LogonLineParser {
 public:
  void parse(const std::string& line, CallerRecord& call);

 private:
  // `field` names the field being cut, for the failure.
  static void parseFields(const std::string& line, CallerRecord& call, const char*& field);
};

}  // namespace talvenor
