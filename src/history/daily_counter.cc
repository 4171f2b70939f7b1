#include "history/daily_counter.h"

#include <optional>

#include "platform/file.h"
#include "platform/run_failure.h"

namespace talvenor {
namespace {

// "MM-DD-YYYY" as a number that grows with the day; nothing for a text of
// another form.
std::optional<int> dayNumber(const std::string& date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  const std::size_t starts[3] = {6, 0, 3};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f) {
    for (std::size_t i = starts[f]; i < starts[f] + lengths[f]; ++i) {
      if (date[i] < '0' || date[i] > '9') return std::nullopt;
      fields[f] = fields[f] * 10 + (date[i] - '0');
    }
  }
  return (fields[0] * 100 + fields[1]) * 100 + fields[2];
}

}  // namespace

DailyCounter::Stored DailyCounter::read(const std::string& path) {
  try {
    return CounterFile::read(path);
  } catch (const platform::MissingFile& failure) {
    // The first run of a board finds no counter; the stop says how to make
    // one.
    throw RunFailure(std::string(failure.what()) +
                     " (on a new board, create it with: printf '0\\r\\n0\\r\\n' > " +
                     shownName(path) + "; on a share, check first that it is mounted)");
  }
}

std::string DailyCounter::countingDay(const Stored& stored, const std::string& runDate) {
  const std::optional<int> storedDay = dayNumber(stored.date);
  const std::optional<int> runDay = dayNumber(runDate);
  return storedDay && runDay && *storedDay > *runDay ? stored.date : runDate;
}

float DailyCounter::countAfter(const Stored& stored, const std::string& day, int calls) {
  // A new day starts again.
  float count = stored.countOn(day);
  for (int call = 0; call < calls; ++call) count = count + 1;
  return count;
}

void DailyCounter::store(const std::string& day, float count, const std::string& path) {
  CounterFile::store(path, day, count);
}

}  // namespace talvenor
