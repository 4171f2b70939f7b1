#pragma once

// One forward pass over the caller log. Each line is classified by fixed
// markers, tested in a fixed order; the current call keeps what the last
// line of each kind put there, and a call header starts its counts, its
// minutes and its status again.
//
// A line the scan cannot take (a logon line the parser fails on, a line
// over the text limit, a minutes value that gives no number) stops the run
// only when it belongs to the last call in the log: once a later call
// header or logon line shows that the board has logged calls since, the
// line is skipped with a warning, as if it were not in the log (a skipped
// logon line leaves all six of its fields as the previous logon line left
// them, a skipped minutes line leaves the minutes, a skipped long line
// counts for nothing), and the scan goes on. Otherwise one bad line would
// stop every later run for ever.
//
// A log may hold millions of such lines: the first kWarnedSkips get a
// warning each, the rest one warning together at the end of the scan, so
// that neither memory nor the error stream grows with them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/call_listener.h"
#include "board/caller_record.h"
#include "board/console.h"
#include "board/work_files.h"
#include "platform/warning.h"
#include "scan/minutes_capture.h"
#include "textio/input_channel.h"

namespace talvenor {

class LogScanner {
 public:
  // `record`: the run's stop record, which a stop in a minutes capture
  // leaves the ti file in; none for a scan that keeps none.
  LogScanner(Console& console, StopRecord* record, WarningSink warn)
      : console_(console), minutes_(record), warn_(std::move(warn)) {}

  // Reads `log` to its end; the log stays open. `listener`, when given, is
  // told of every call.
  void scan(InputChannel& log, CallerRecord& call, CallListener* listener = nullptr);

  static constexpr int kWarnedSkips = 100;

 private:
  // A line not taken, until the log shows whether a later call follows.
  struct UntakenLine {
    int lineNumber;
    // The parser's and the reader's reasons are fixed texts, kept without
    // a copy; a minutes capture's is made for its line.
    std::string_view fixedReason;
    std::string madeReason;
    std::string_view reason() const { return madeReason.empty() ? fixedReason : madeReason; }
  };
  // Lines not taken since the last call header or logon line: the first
  // ones with their reasons (only these can still get a warning of their
  // own, and the first is the stop), the rest counted.
  struct UntakenLines {
    std::vector<UntakenLine> held;
    long long more = 0;
    int lastMore = 0;
    bool empty() const { return held.empty(); }
  };

  // The ten tests for one line; `mayHoldF` false says it holds no "f", so
  // no "Off" either.
  void scanLine(std::string_view line, int lineNumber, CallerRecord& call, bool mayHoldF);
  void takeLogonLine(std::string_view line, int lineNumber);
  void markUntaken(int lineNumber, std::string_view fixedReason, std::string madeReason = {});
  void takeMinutesLine(std::string_view line, int lineNumber, CallerRecord& call);
  // A call header or a logon line: the lines not taken so far are skipped.
  void skipUntakenLines();
  // The one warning for the skipped lines past the first kWarnedSkips.
  void warnOfMoreSkips();
  // The PROCESSING screen: the logon line about to be parsed. A screen the
  // console would not draw yet is not built: its line waits, replaced by
  // the next one, and the one still waiting at the end is shown then.
  void showProcessing(std::string_view line);
  void drawProcessing(std::string_view line);
  void showWaitingScreen();
  // The line `lineNumber` begins a call: the one before it has ended.
  void beginCall(int lineNumber, const CallerRecord& call);

  Console& console_;
  MinutesCapture minutes_;
  WarningSink warn_;
  std::string logName_;
  UntakenLines untaken_;
  int warnedSkips_ = 0;
  long long moreSkips_ = 0;
  int lastSkip_ = 0;
  // Only the last logon line's fields survive the log, so each logon line
  // is only checked for the parser's failures as it comes, and the last
  // one taken is parsed once at the end.
  std::string lastLogonLine_;
  bool logonLineTaken_ = false;
  std::string waitingLine_;
  bool screenWaiting_ = false;
  // Call boundaries, kept only for a listener.
  CallListener* listener_ = nullptr;
  bool headerSeen_ = false;
  int callStart_ = 0;  // the first line of the current call; 0 before the first
  std::uint64_t callStartByte_ = 0;
  std::uint64_t lineByte_ = 0;  // where the line being scanned starts
};

}  // namespace talvenor
