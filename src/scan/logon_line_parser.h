#pragma once

// Cuts one logon line (column 3 holds "-") into the date, time, node, name,
// connect speed and city of the current call, by fixed columns and the
// characters ")" and "(". Only columns 1 to 62 are looked at. A few short
// lines ask a text operation for a negative count; the parser cannot take
// them, and the failure says what the line lacks.

#include <optional>
#include <string>
#include <string_view>

#include "board/caller_record.h"

namespace talvenor {

class LogonLineParser {
 public:
  // Sets the six fields of `call` from the line. A line the parser cannot
  // take throws RunFailure and leaves every field as it was.
  static void parse(std::string_view line, CallerRecord& call);

  // The four fields that tell who called when, by the same steps, for a
  // reader of every logon line of a log (the statistics): the texts but
  // the node are views into `line`.
  struct CallerOfLine {
    std::string_view date;
    std::string node;
    std::string_view time;
    std::string_view name;
  };
  static void parseCaller(std::string_view line, CallerOfLine& caller);

  // Why parse would fail on the line, or nothing when it would not; it
  // never throws, so that a log of millions of such lines costs no
  // unwinding. The scan checks every logon line this way and parses only
  // the last one it keeps, whose fields are all that survive the log.
  static std::optional<std::string_view> check(std::string_view line);
};

}  // namespace talvenor
