/*
 * Turns the dates and times of logon lines into day numbers and hours, sorts calls into periods by
 * the distance between two day numbers, and picks and orders callers and nodes from the gathered
 * figures. Text that is no real date or time gives nothing, and a call without a day then counts
 * for the whole log only. The lists returned hold pointers into the maps of the statistics object,
 * so they are good only as long as those entries exist.
 */
#include "board/log_statistics.h"

#include <algorithm>

namespace talvenor {
namespace {

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
long daysFromCivil(long year, unsigned month, unsigned day) {
  // Years are counted from March, which puts a leap day at the end of its year; January and
  // February belong to the year before. For 1 March 2000 the era is 5 and the day of the era 0, so
  // the result is 5 * 146097 - 719468 = 11017.
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

bool isLeap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(long year, unsigned month) {
  static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count) {
  unsigned value = 0;
  // The caller has to make sure that `at + count` lies within the text; the date and time readers
  // check the exact size first.
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

std::optional<long> dayOf(unsigned month, unsigned day, long year) {
  // The month is tested before the day because `daysInMonth` uses it as an index. 29 February
  // passes for 2000 but not for 2001.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return daysFromCivil(year, month, day);
}

// Whether a node text is a number, for the node order.
std::optional<unsigned> nodeNumber(std::string_view node) {
  const std::size_t first = node.find_first_not_of(' ');
  // At most six characters after the leading spaces, so the value cannot overflow. " 1" gives 1; a
  // trailing space makes the node a plain text.
  if (first == std::string_view::npos || node.size() - first > 6) return std::nullopt;
  return digits(node, first, node.size() - first);
}

}  // namespace

std::optional<long> dayOfLogDate(std::string_view date) {
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return std::nullopt;
  const auto month = digits(date, 0, 2), day = digits(date, 3, 2), year = digits(date, 6, 2);
  if (!month || !day || !year) return std::nullopt;
  return dayOf(*month, *day, *year >= 80 ? 1900 + long(*year) : 2000 + long(*year));
}

std::optional<long> dayOfRunDate(std::string_view date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return std::nullopt;
  const auto month = digits(date, 0, 2), day = digits(date, 3, 2), year = digits(date, 6, 4);
  if (!month || !day || !year) return std::nullopt;
  return dayOf(*month, *day, long(*year));
}

std::optional<int> hourOfLogTime(std::string_view time) {
  if (time.size() != 5 || time[2] != ':') return std::nullopt;
  const auto hour = digits(time, 0, 2), minute = digits(time, 3, 2);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return static_cast<int>(*hour);
}

PeriodSet periodsOf(std::optional<long> day, std::optional<long> today) {
  PeriodSet set;
  set.in[static_cast<std::size_t>(StatPeriod::kAll)] = true;
  if (!day || !today || *day > *today) return set;
  const long back = *today - *day;
  set.in[static_cast<std::size_t>(StatPeriod::kToday)] = back == 0;
  set.in[static_cast<std::size_t>(StatPeriod::kYesterday)] = back == 1;
  // Periods overlap: a call of yesterday is also in the week and the month. The week is today and
  // the six days before it, so a call seven days back is out.
  set.in[static_cast<std::size_t>(StatPeriod::kWeek)] = back < 7;
  set.in[static_cast<std::size_t>(StatPeriod::kMonth)] = back < 30;
  return set;
}

std::string logDateOfDay(long day) {
  // The inverse of daysFromCivil.
  const long z = day + 719468;
  // Division of longs rounds toward zero, so a negative day is shifted first to round down to its
  // era.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before the division by 365, which keeps the last day of a leap
  // year in its own year. Day 11017 gives era 5 and day 0 of it, and so "03-01-00".
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned d = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const long y = static_cast<long>(yearOfEra) + era * 400 + (m <= 2 ? 1 : 0);
  const auto two = [](long n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  return two(static_cast<long>(m)) + "-" + two(static_cast<long>(d)) + "-" +
         two(((y % 100) + 100) % 100);
}

const CallerStats* LogStatistics::caller(std::string_view name) const {
  const auto found = callers.find(name);
  return found == callers.end() ? nullptr : &found->second;
}

std::vector<const CallerStats*> LogStatistics::topCallers(StatFigure figure, StatPeriod period,
                                                          std::size_t n, bool withExcluded) const {
  std::vector<const CallerStats*> top;
  for (const auto& [name, stats] : callers) {
    if (stats.excluded && !withExcluded) continue;
    if (stats.figures[period][figure] > 0) top.push_back(&stats);
  }
  const auto before = [&](const CallerStats* a, const CallerStats* b) {
    const double x = a->figures[period][figure], y = b->figures[period][figure];
    // `order` settles equal figures; without it their order would depend on the map, which has
    // none of its own.
    return x != y ? x > y : a->order < b->order;
  };
  const std::size_t shown = std::min(n, top.size());
  // Only the first `shown` places are put in order; the rest is cut off next.
  std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(shown), top.end(),
                    before);
  top.resize(shown);
  return top;
}

std::vector<const NodeStats*> LogStatistics::nodesInOrder() const {
  std::vector<const NodeStats*> ordered;
  ordered.reserve(nodes.size());
  for (const auto& [node, stats] : nodes) ordered.push_back(&stats);
  std::sort(ordered.begin(), ordered.end(), [](const NodeStats* a, const NodeStats* b) {
    const auto x = nodeNumber(a->node), y = nodeNumber(b->node);
    // Numbers compare by value, so " 2" comes before "10", and numbered nodes come before the
    // others. Equal numbers written differently fall through to the text comparison, which keeps
    // the order strict.
    if (x && y && *x != *y) return *x < *y;
    if (x.has_value() != y.has_value()) return x.has_value();
    return a->node < b->node;
  });
  return ordered;
}

}  // namespace talvenor
