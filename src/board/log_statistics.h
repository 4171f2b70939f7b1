#pragma once

// What the whole caller log tells, gathered in the run's one pass over it:
// per caller, per node, per hour of the day and per day, for today,
// yesterday, the last 7 days, the last 30 days and the whole log, and the
// log's totals. "Today" is the date of the run (or of the viewer's
// rendering); a call dated after it counts for the whole log only, and so
// does a call whose date is no date.
//
// A logon line's date has a two-digit year: 80 to 99 are 1980 to 1999, 00
// to 79 are 2000 to 2079.
//
// Memory grows with the distinct callers, about 300 bytes each, and stops
// there: past kMaxCallers distinct names a new name is no longer kept on
// its own. Its calls still count in the totals, per node, per hour and per
// day, and `untrackedCalls` says how many calls the per-caller figures
// miss. Nodes are bounded the same way at kMaxNodes.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talvenor {

enum class StatPeriod { kToday, kYesterday, kWeek, kMonth, kAll };
inline constexpr std::size_t kStatPeriods = 5;

enum class StatFigure { kCalls, kMinutes, kUploads, kDownloads, kMessages };
inline constexpr std::size_t kStatFigures = 5;

// The five figures of a set of calls. Whole counts and sums of minutes,
// kept as doubles: exact far past any log's size.
struct StatFigures {
  std::array<double, kStatFigures> values{};

  double operator[](StatFigure f) const { return values[static_cast<std::size_t>(f)]; }
  void add(const StatFigures& other) {
    for (std::size_t i = 0; i < kStatFigures; ++i) values[i] += other.values[i];
  }
};

// The figures of each period.
struct PeriodFigures {
  std::array<StatFigures, kStatPeriods> periods{};

  const StatFigures& operator[](StatPeriod p) const { return periods[static_cast<std::size_t>(p)]; }
  StatFigures& operator[](StatPeriod p) { return periods[static_cast<std::size_t>(p)]; }
};

// Which periods a call of a given day belongs to.
struct PeriodSet {
  std::array<bool, kStatPeriods> in{};
};

struct CallerStats {
  // The name as logged, a view of the map's own key.
  std::string_view name;
  PeriodFigures figures;
  // The caller's first call in the log, as its logon line gives it.
  std::array<char, 8> firstDate{};  // "MM-DD-YY"
  std::array<char, 5> firstTime{};  // "HH:MM"
  bool isFirstCall(std::string_view date, std::string_view time) const {
    return date == std::string_view(firstDate.data(), firstDate.size()) &&
           time == std::string_view(firstTime.data(), firstTime.size());
  }
  // Order of first appearance in the log: ties in a top list go to the
  // caller seen first.
  std::size_t order = 0;
  // One of the configuration's names that are never listed: left out of a
  // top list unless the layout asks for every caller.
  bool excluded = false;
};

struct NodeStats {
  std::string node;  // as the record holds it, " 1" for node 1
  PeriodFigures figures;
};

struct FirstCall {
  std::string name;
  std::string node;
  std::string date;
  std::string time;
};

// Text keys looked up by views, without a copy of the key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct LogStatistics {
  static constexpr std::size_t kMaxCallers = 100'000;
  static constexpr std::size_t kMaxNodes = 1'000;
  static constexpr std::size_t kDays = 30;

  LogStatistics() = default;
  // The callers' names are views of the map's keys, which a move keeps and
  // a copy would not.
  LogStatistics(LogStatistics&&) = default;
  LogStatistics& operator=(LogStatistics&&) = default;
  LogStatistics(const LogStatistics&) = delete;
  LogStatistics& operator=(const LogStatistics&) = delete;

  std::string today;  // "MM-DD-YYYY"
  PeriodFigures totals;
  std::unordered_map<std::string, CallerStats, TextHash, std::equal_to<>> callers;
  std::unordered_map<std::string, NodeStats, TextHash, std::equal_to<>> nodes;
  // Calls of each hour of the day; a call whose time is no time is in none.
  std::array<PeriodFigures, 24> hours{};
  // days[0] is today, days[1] yesterday, ... days[29] 29 days ago.
  std::array<StatFigures, kDays> days{};
  std::optional<FirstCall> firstCall;
  // Calls of the names past kMaxCallers, and of nodes past kMaxNodes.
  double untrackedCalls = 0;
  double untrackedNodeCalls = 0;
  bool callersOverBound = false;

  std::size_t distinctCallers() const { return callers.size(); }
  const CallerStats* caller(std::string_view name) const;
  // The callers with the most of `figure` in `period`, most first, at most
  // `n`; a caller with none of it is no top caller. Ties go to the caller
  // seen first in the log. Excluded callers only `withExcluded`.
  std::vector<const CallerStats*> topCallers(StatFigure figure, StatPeriod period, std::size_t n,
                                             bool withExcluded) const;
  // Every node, in node order (by number where the node is one).
  std::vector<const NodeStats*> nodesInOrder() const;
};

// The day number (days since 1 January 1970) of a logon line's date
// "MM-DD-YY", the year in the window above; nothing when it is no date.
std::optional<long> dayOfLogDate(std::string_view date);
// The same of a run's date "MM-DD-YYYY".
std::optional<long> dayOfRunDate(std::string_view date);
// The hour of a logon line's time "HH:MM"; nothing when it is no time.
std::optional<int> hourOfLogTime(std::string_view time);
// The periods of a call of `day`, seen from `today`.
PeriodSet periodsOf(std::optional<long> day, std::optional<long> today);
// "MM-DD-YY" of a day number, as a logon line writes it.
std::string logDateOfDay(long day);

}  // namespace talvenor
