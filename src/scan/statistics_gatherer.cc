#include "scan/statistics_gatherer.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <system_error>
#include <utility>

#include "scan/logon_line_parser.h"

namespace talvenor {
namespace {

void addToPeriods(PeriodFigures& figures, const PeriodSet& periods, const StatFigures& call) {
  for (std::size_t p = 0; p < kStatPeriods; ++p) {
    if (periods.in[p]) figures.periods[p].add(call);
  }
}

template <std::size_t N>
void copyInto(std::array<char, N>& into, std::string_view text) {
  into.fill(' ');
  std::copy_n(text.begin(), std::min(N, text.size()), into.begin());
}

// A call goes into a slot of a batch that the counting thread read the last
// time round, so each of its cache lines is still that thread's. Stores
// that go past the caches leave those copies to be dropped, rather than
// making the scan wait for every line to come back to its own core; the
// fence before a batch is handed on makes them seen.
template <class Call>
void storePastCaches(Call& slot, const Call& call) {
#if defined(__SSE2__)
  static_assert(sizeof(Call) % 16 == 0 && alignof(Call) % 16 == 0);
  for (std::size_t block = 0; block < sizeof(Call) / 16; ++block) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(&slot) + block,
                     _mm_load_si128(reinterpret_cast<const __m128i*>(&call) + block));
  }
#else
  slot = call;
#endif
}

void seenByOtherThreads() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

std::string withThousands(std::size_t n) {
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

}  // namespace

StatisticsGatherer::StatisticsGatherer(std::string today,
                                       std::function<bool(std::string_view)> isExcluded,
                                       std::string logName, WarningSink warn)
    : today_(dayOfRunDate(today)),
      isExcluded_(std::move(isExcluded)),
      logName_(std::move(logName)),
      warn_(std::move(warn)) {
  statistics_.today = std::move(today);
}

StatisticsGatherer::~StatisticsGatherer() {
  // A scan that stopped leaves the thread waiting for batches: it is told
  // there are no more, and whatever it fails on is of no use now.
  try {
    finishThread();
  } catch (...) {
  }
}

void StatisticsGatherer::callEnded(const EndedCall& call) {
  if (!call.recordable || !call.logonLine) return;
  const std::string_view line = *call.logonLine;
  const CallerRecord& scanned = *call.scanned;
  WaitingCall waiting;
  waiting.length = static_cast<unsigned char>(std::min(line.size(), waiting.line.size()));
  std::memcpy(waiting.line.data(), line.data(), waiting.length);
  waiting.minutes = scanned.minutes;
  waiting.uploads = scanned.uploads;
  waiting.downloads = scanned.downloads;
  waiting.messages = scanned.messages;
  storePastCaches(filling_.emplace_back(), waiting);
  if (filling_.size() == kBatchCalls) handOn();
}

void StatisticsGatherer::handOn() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() && !noThread_) {
    try {
      thread_ = std::thread([this] { countInThread(); });
    } catch (const std::system_error&) {
      // A system that gives no thread now gets the calls counted here.
      noThread_ = true;
    }
  }
  if (noThread_) {
    lock.unlock();
    countBatch(filling_);
    filling_.clear();
    return;
  }
  changed_.wait(lock, [this] { return handedOn_.size() < kBatches; });
  seenByOtherThreads();
  handedOn_.push_back(std::move(filling_));
  Batch next;
  if (!spare_.empty()) {
    next = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  changed_.notify_all();
  next.clear();
  next.reserve(kBatchCalls);
  filling_ = std::move(next);
}

void StatisticsGatherer::countInThread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !handedOn_.empty() || scanDone_; });
    if (handedOn_.empty()) return;
    Batch batch = std::move(handedOn_.front());
    lock.unlock();
    // After a failure the batches are only taken, so that the scan never
    // waits for room.
    if (!threadFailure_) {
      try {
        countBatch(batch);
      } catch (...) {
        threadFailure_ = std::current_exception();
      }
    }
    lock.lock();
    handedOn_.pop_front();
    spare_.push_back(std::move(batch));
    changed_.notify_all();
  }
}

void StatisticsGatherer::finishThread() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      scanDone_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (threadFailure_) std::rethrow_exception(std::exchange(threadFailure_, nullptr));
}

void StatisticsGatherer::countBatch(const Batch& batch) {
  for (const WaitingCall& call : batch) countWaiting(call);
}

void StatisticsGatherer::countWaiting(const WaitingCall& call) {
  const std::string_view line(call.line.data(), call.length);
  const StatFigures figures{{1.0, double(call.minutes), double(call.uploads),
                             double(call.downloads), double(call.messages)}};
  LogonLineParser::parseCaller(line, parsed_);
  add(targetsOf(parsed_.name, parsed_.node), parsed_.date, parsed_.time, figures);
}

void StatisticsGatherer::lastCallEnded(const CallerRecord& call, const CallPlace&) {
  // The calls before the last, in their order, then the last.
  finishThread();
  countBatch(filling_);
  filling_.clear();
  // Every logon line gives a date: an empty one says the log held none.
  if (!call.date.empty()) count(call);
  if (statistics_.callersOverBound) {
    warn_(logName_ + " holds more than " + withThousands(LogStatistics::kMaxCallers) +
          " distinct callers; the statistics of callers leave out the calls of the later ones");
  }
}

void StatisticsGatherer::count(const CallerRecord& call) {
  const StatFigures figures{{1.0, double(call.minutes), double(call.uploads),
                             double(call.downloads), double(call.messages)}};
  add(targetsOf(call.name, call.node), call.date, call.time, figures);
}

StatisticsGatherer::Targets StatisticsGatherer::targetsOf(std::string_view name,
                                                          std::string_view nodeText) {
  LogStatistics& s = statistics_;
  Targets targets;
  auto caller = s.callers.find(name);
  if (caller == s.callers.end() && s.callers.size() < LogStatistics::kMaxCallers) {
    caller = s.callers.emplace(std::string(name), CallerStats{}).first;
    CallerStats& added = caller->second;
    added.name = caller->first;
    added.order = s.callers.size();
    added.excluded = isExcluded_ && isExcluded_(name);
    // Not yet: the first call's date and time are set by add().
  }
  if (caller != s.callers.end()) targets.caller = &caller->second;
  auto node = s.nodes.find(nodeText);
  if (node == s.nodes.end() && s.nodes.size() < LogStatistics::kMaxNodes) {
    node = s.nodes.emplace(std::string(nodeText), NodeStats{std::string(nodeText), {}}).first;
  }
  if (node != s.nodes.end()) targets.node = &node->second;
  return targets;
}

void StatisticsGatherer::add(const Targets& targets, std::string_view date, std::string_view time,
                             const StatFigures& figures) {
  LogStatistics& s = statistics_;
  if (date != lastDate_) {
    lastDate_ = date;
    lastDay_ = dayOfLogDate(date);
  }
  const PeriodSet periods = periodsOf(lastDay_, today_);
  addToPeriods(s.totals, periods, figures);
  if (targets.caller != nullptr) {
    CallerStats& caller = *targets.caller;
    if (caller.figures[StatPeriod::kAll][StatFigure::kCalls] == 0) {
      copyInto(caller.firstDate, date);
      copyInto(caller.firstTime, time);
    }
    addToPeriods(caller.figures, periods, figures);
  } else {
    s.callersOverBound = true;
    s.untrackedCalls += 1;
  }
  if (targets.node != nullptr) {
    addToPeriods(targets.node->figures, periods, figures);
  } else {
    s.untrackedNodeCalls += 1;
  }
  if (const std::optional<int> hour = hourOfLogTime(time)) {
    addToPeriods(s.hours[static_cast<std::size_t>(*hour)], periods, figures);
  }
  if (lastDay_ && today_ && *lastDay_ <= *today_ &&
      *today_ - *lastDay_ < static_cast<long>(LogStatistics::kDays)) {
    s.days[static_cast<std::size_t>(*today_ - *lastDay_)].add(figures);
  }
  // The first call's caller and node are always the first kept.
  if (!s.firstCall && targets.caller != nullptr && targets.node != nullptr) {
    s.firstCall = FirstCall{std::string(targets.caller->name), targets.node->node,
                            std::string(date), std::string(time)};
  }
}

}  // namespace talvenor
