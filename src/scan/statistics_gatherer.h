#pragma once

// The statistics of the whole caller log, made from the calls the scan
// tells as it reads the log: no second read. A call counts as a run on the
// log cut right after it would record it (the logon line it carries, the
// counts of its own lines); a call with a line the scan could not take
// counts for nothing, as such a run records nothing, and so do the lines
// before the log's first logon line.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "board/caller_record.h"
#include "board/log_statistics.h"
#include "platform/warning.h"
#include "scan/log_scanner.h"

namespace talvenor {

class StatisticsGatherer : public CallListener {
 public:
  // `today`: the run's date "MM-DD-YYYY". `isExcluded` tells a name that
  // is never listed. `logName` names the log in the one warning of a log
  // with more distinct callers than the statistics keep.
  StatisticsGatherer(std::string today, std::function<bool(std::string_view)> isExcluded,
                     std::string logName, WarningSink warn);

  void callEnded(const EndedCall& call) override;
  void lastCallEnded(const CallerRecord& call, const CallPlace& place) override;

  // The statistics, once the scan is done.
  LogStatistics take() { return std::move(statistics_); }

  // One call, as a run would record it.
  void count(const CallerRecord& call);

 private:
  // Where a call's figures go: its caller's and its node's (none past the
  // bounds).
  struct Targets {
    CallerStats* caller = nullptr;
    NodeStats* node = nullptr;
  };
  Targets targetsOf(const CallerRecord& call);
  void add(const Targets& targets, std::string_view date, std::string_view time,
           const StatFigures& figures);

  // Most calls of a log come from a few callers on a few nodes: a logon
  // line's columns 19 to 62, which alone give its node and name, are kept
  // with where they led, and a line seen before is not parsed again. At
  // most kRememberedLines are kept; then they are forgotten and kept anew.
  static constexpr std::size_t kRememberedLines = 1 << 16;
  struct LineHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  std::unordered_map<std::string, Targets, LineHash, std::equal_to<>> remembered_;

  LogStatistics statistics_;
  std::optional<long> today_;
  std::function<bool(std::string_view)> isExcluded_;
  std::string logName_;
  WarningSink warn_;
  // The record a logon line is parsed into, kept so that its texts keep
  // their room from call to call.
  CallerRecord parsed_;
  // Calls come in date order mostly: the last date's day is kept.
  std::string lastDate_;
  std::optional<long> lastDay_;
};

}  // namespace talvenor
