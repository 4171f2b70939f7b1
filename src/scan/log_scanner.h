#pragma once

// One forward pass over the caller log. Each line is classified by fixed
// markers, tested in a fixed order; the current call keeps what the last
// line of each kind put there. Nothing is held but the current line and the
// current call.

#include <string>

#include "board/caller_record.h"
#include "board/console.h"
#include "scan/logon_line_parser.h"
#include "scan/minutes_capture.h"
#include "textio/input_channel.h"

namespace talvenor {

class LogScanner {
 public:
  LogScanner(Console& console, std::string tiFile)
      : console_(console), minutes_(std::move(tiFile)) {}

  // Reads `log` to its end; the log stays open.
  void scan(InputChannel& log, CallerRecord& call);
  // The ten tests for one line.
  void scanLine(const std::string& line, CallerRecord& call);

 private:
  // The PROCESSING screen: the logon line about to be parsed.
  void showProcessing(const std::string& line);

  Console& console_;
  LogonLineParser parser_;
  MinutesCapture minutes_;
};

}  // namespace talvenor
