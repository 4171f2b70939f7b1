/*
 * Formats one clock reading as date or time text; only the time is rounded.
 */
#include "textio/clock_text.h"

namespace talvenor {
namespace {

// Keeps the last two digits, so 7 gives "07" and 123 would give "23"; n must not be negative.
std::string twoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::string dateText(platform::Clock& clock) {
  const platform::LocalTime t = clock.now();
  std::string year = std::to_string(t.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return twoDigits(t.month) + "-" + twoDigits(t.day) + "-" + year;
}

std::string timeText(platform::Clock& clock) {
  const platform::LocalTime t = clock.now();
  int hour = t.hour;
  int minute = t.minute;
  int second = t.second;
  // The second moves only when the hundredths test passes: 12:59:59.49 stays, 12:59:59.50 becomes
  // 13:00:00.
  if (t.hundredths >= 50 && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      if (++hour == 24) hour = 0;
    }
  }
  return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
}

}  // namespace talvenor
