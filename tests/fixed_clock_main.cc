// talvenor with its clock fixed, for the end-to-end tests only: the same
// program as the one a board runs, reading the moment from
// TALVENOR_TEST_CLOCK ("MM-DD-YYYY HH:MM:SS.hh") instead of the system
// clock. It is never installed.

#include <cstdio>
#include <cstdlib>

#include "clock_setting.h"
#include "platform/clock.h"
#include "run/program.h"

int main(int argc, char** argv) {
  const char* setting = std::getenv(talvenor::testing::kClockVariable);
  const auto moment = talvenor::testing::parseClockSetting(setting == nullptr ? "" : setting);
  if (!moment) {
    std::fputs("talvenor-fixed-clock: TALVENOR_TEST_CLOCK must be MM-DD-YYYY HH:MM:SS.hh\n",
               stderr);
    return 2;
  }
  talvenor::platform::FixedClock clock(*moment);
  return talvenor::runProgram(argc, argv, clock);
}
