#include "scan/statistics_gatherer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

std::size_t StatisticsGatherer::LineHash::operator()(std::string_view s) const {
  // Eight bytes at a time, multiplied and folded: the texts are short and
  // differ anywhere.
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53u;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void StatisticsGatherer::callEnded(const EndedCall& call) {
  if (!call.recordable || !call.logonLine) return;
  const std::string_view line = *call.logonLine;
  const CallerRecord& scanned = *call.scanned;
  const StatFigures figures{{1.0, double(scanned.minutes), double(scanned.uploads),
                             double(scanned.downloads), double(scanned.messages)}};
  const std::string_view key = line.size() > 18 ? line.substr(18, 44) : std::string_view();
  auto known = remembered_.find(key);
  if (known == remembered_.end()) {
    LogonLineParser::parse(line, parsed_);
    if (remembered_.size() == kRememberedLines) remembered_.clear();
    known = remembered_.emplace(key, targetsOf(parsed_)).first;
  }
  // The date and the time are the line's own, whatever it shares with an
  // earlier one.
  add(known->second, line.substr(0, 8), line.size() > 10 ? line.substr(10, 5) : std::string_view(),
      figures);
}

void StatisticsGatherer::lastCallEnded(const CallerRecord& call, const CallPlace&) {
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
  add(targetsOf(call), call.date, call.time, figures);
}

StatisticsGatherer::Targets StatisticsGatherer::targetsOf(const CallerRecord& call) {
  LogStatistics& s = statistics_;
  Targets targets;
  auto caller = s.callers.find(std::string_view(call.name));
  if (caller == s.callers.end() && s.callers.size() < LogStatistics::kMaxCallers) {
    caller = s.callers.emplace(call.name, CallerStats{}).first;
    CallerStats& added = caller->second;
    added.name = caller->first;
    added.order = s.callers.size();
    added.excluded = isExcluded_ && isExcluded_(call.name);
    // Not yet: the first call's date and time are set by add().
  }
  if (caller != s.callers.end()) targets.caller = &caller->second;
  auto node = s.nodes.find(std::string_view(call.node));
  if (node == s.nodes.end() && s.nodes.size() < LogStatistics::kMaxNodes) {
    node = s.nodes.emplace(call.node, NodeStats{call.node, {}}).first;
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
