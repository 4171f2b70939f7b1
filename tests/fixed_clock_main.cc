// talvenor with its clock fixed, for the end-to-end tests only: the same
// program as the one a board runs, reading the moment from
// TALVENOR_TEST_CLOCK ("MM-DD-YYYY HH:MM:SS.hh") instead of the system
// clock. It is never installed.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "run/program.h"

namespace {

int twoDigitsAt(std::string_view text, std::size_t at) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

std::optional<talvenor::platform::LocalTime> parseMoment(std::string_view text) {
  if (text.size() != 22 || text[2] != '-' || text[5] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.') {
    return std::nullopt;
  }
  talvenor::platform::LocalTime t;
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
  t.year = century * 100 + year;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const char* setting = std::getenv("TALVENOR_TEST_CLOCK");
  const auto moment = parseMoment(setting == nullptr ? "" : setting);
  if (!moment) {
    std::fputs("talvenor-fixed-clock: TALVENOR_TEST_CLOCK must be MM-DD-YYYY HH:MM:SS.hh\n",
               stderr);
    return 2;
  }
  talvenor::platform::FixedClock clock(*moment);
  return talvenor::runProgram(argc, argv, clock);
}
