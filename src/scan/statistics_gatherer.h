#pragma once

// The statistics of the whole caller log, made from the calls the scan
// tells as it reads the log: no second read. A call counts as a run on the
// log cut right after it would record it (the logon line it carries, the
// counts of its own lines); a call with a line the scan could not take
// counts for nothing, as such a run records nothing, and so do the lines
// before the log's first logon line.
//
// A long log's calls are counted by a thread of the gatherer's own, so that
// the scan goes on at the speed of reading: the scan only copies what a
// call's statistics need (the logon line's first 62 columns, all that its
// fields come from, and the call's counts) into batches of kBatchCalls,
// at most kBatches of them waiting. A log of fewer calls than a batch
// starts no thread.

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/call_listener.h"
#include "board/caller_record.h"
#include "board/log_statistics.h"
#include "platform/warning.h"
#include "scan/logon_line_parser.h"

namespace talvenor {

class StatisticsGatherer : public CallListener {
 public:
  // `today`: the run's date "MM-DD-YYYY". `isExcluded` tells a name that
  // is never listed. `logName` names the log in the one warning of a log
  // with more distinct callers than the statistics keep.
  StatisticsGatherer(std::string today, std::function<bool(std::string_view)> isExcluded,
                     std::string logName, WarningSink warn);
  ~StatisticsGatherer() override;
  StatisticsGatherer(const StatisticsGatherer&) = delete;
  StatisticsGatherer& operator=(const StatisticsGatherer&) = delete;

  void callEnded(const EndedCall& call) override;
  void lastCallEnded(const CallerRecord& call, const CallPlace& place) override;

  // The statistics, once the scan is done.
  LogStatistics take() { return std::move(statistics_); }

  // One call, as a run would record it, counted at once (no call may be
  // waiting in a batch).
  void count(const CallerRecord& call);

  static constexpr std::size_t kBatchCalls = 4096;
  static constexpr std::size_t kBatches = 4;

 private:
  // What the scan hands on of a call, in whole blocks of sixteen bytes.
  // Its own empty constructor keeps emplace_back from clearing each slot
  // first: every byte that is read is set.
  struct alignas(16) WaitingCall {
    WaitingCall() {}
    std::array<char, 62> line;
    unsigned char length;
    float minutes, uploads, downloads, messages;
  };
  using Batch = std::vector<WaitingCall>;
  void countBatch(const Batch& batch);
  void countWaiting(const WaitingCall& call);
  // Hands the filling batch to the thread, starting it with the first.
  void handOn();
  void countInThread();
  // Waits until every batch handed on is counted and the thread is gone;
  // a failure of the thread is thrown here.
  void finishThread();

  // Where a call's figures go: its caller's and its node's (none past the
  // bounds).
  struct Targets {
    CallerStats* caller = nullptr;
    NodeStats* node = nullptr;
  };
  Targets targetsOf(std::string_view name, std::string_view node);
  void add(const Targets& targets, std::string_view date, std::string_view time,
           const StatFigures& figures);

  Batch filling_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> handedOn_;  // under mutex_
  std::vector<Batch> spare_;    // under mutex_: counted batches, their room kept
  bool scanDone_ = false;       // under mutex_
  bool noThread_ = false;
  std::exception_ptr threadFailure_;

  LogStatistics statistics_;
  std::optional<long> today_;
  std::function<bool(std::string_view)> isExcluded_;
  std::string logName_;
  WarningSink warn_;
  // What a logon line gives, kept from call to call.
  LogonLineParser::CallerOfLine parsed_;
  // Calls come in date order mostly: the last date's day is kept.
  std::string lastDate_;
  std::optional<long> lastDay_;
};

}  // namespace talvenor
