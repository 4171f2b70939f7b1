/*
 * Turns the fixed-width clock text of the tests into a local time, checking the layout first and
 * each number's range after.
 */
#include "clock_setting.h"

namespace talvenor::testing {
namespace {

// Returns -1 unless both characters are digits, so a sign or a space is refused; at + 1 must lie
// inside the text.
int twoDigitsAt(std::string_view text, std::size_t at) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

std::optional<platform::LocalTime> parseClockSetting(std::string_view text) {
  // The length is tested first, which keeps the fixed positions here and below in range.
  if (text.size() != 22 || text[2] != '-' || text[5] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.') {
    return std::nullopt;
  }
  platform::LocalTime t;
  t.month = twoDigitsAt(text, 0);
  t.day = twoDigitsAt(text, 3);
  const int century = twoDigitsAt(text, 6);
  const int year = twoDigitsAt(text, 8);
  t.hour = twoDigitsAt(text, 11);
  t.minute = twoDigitsAt(text, 14);
  t.second = twoDigitsAt(text, 17);
  t.hundredths = twoDigitsAt(text, 20);
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || century < 0 || year < 0 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 ||
      t.hundredths < 0) {
    return std::nullopt;
  }
  // For 2026, 20 * 100 + 26.
  t.year = century * 100 + year;
  return t;
}

}  // namespace talvenor::testing
