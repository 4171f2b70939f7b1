#include "history/daily_counter.h"

#include <optional>

#include "platform/file.h"
#include "platform/run_failure.h"
#include "textio/clock_text.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The first run of a board finds no counter; the stop says how to make one.
InputChannel openCounter(const std::string& path) {
  try {
    return InputChannel::openForReading(path);
  } catch (const platform::MissingFile& failure) {
    throw RunFailure(std::string(failure.what()) +
                     " (on a new board, create it with: printf '0\\r\\n0\\r\\n' > " +
                     shownName(path) + "; on a share, check first that it is mounted)");
  }
}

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

float DailyCounter::countThisCall(platform::Clock& clock, const std::string& path) {
  const Stored stored = read(path);
  const std::string day = countingDay(stored, dateText(clock));
  const float count = countAfter(stored, day, 1.0f);
  store(day, count, path);
  return count;
}

DailyCounter::Stored DailyCounter::read(const std::string& path) {
  // A sysop writes the first one by hand, with whatever editor is at hand.
  InputChannel in = openCounter(path);
  in.skipByteOrderMark();
  in.setLfEndsLine();
  Stored stored;
  stored.date = in.readTextField();
  stored.count = in.readNumberField();
  in.close();
  return stored;
}

std::string DailyCounter::countingDay(const Stored& stored, const std::string& runDate) {
  const std::optional<int> storedDay = dayNumber(stored.date);
  const std::optional<int> runDay = dayNumber(runDate);
  return storedDay && runDay && *storedDay > *runDay ? stored.date : runDate;
}

float DailyCounter::countAfter(const Stored& stored, const std::string& day, float calls) {
  // A new day starts again.
  float count = text::textEquals(day, stored.date) ? stored.count : 0.0f;
  // These calls, one by one as runs after each would count them.
  for (float call = 0; call < calls; call = call + 1) count = count + 1;
  return count;
}

void DailyCounter::store(const std::string& day, float count, const std::string& path) {
  OutputChannel out = OutputChannel::openForReplacing(path);
  out.writeText(day);
  out.endLine();
  out.writeNumber(count);
  out.endLine();
  out.close();
}

}  // namespace talvenor
