// talvenor with its clock fixed, for the end-to-end tests only: the same
// program as the one a board runs, reading the moment from
// TALVENOR_TEST_CLOCK ("MM-DD-YYYY HH:MM:SS.hh") instead of the system
// clock. It is never installed.
// Its run layer's seams are run_hold_setting.cc's: a hold before
// publishing, and the quiet of a run with --on-change.
//
// TALVENOR_TEST_CONSOLE_WAIT, in seconds, sets how long the run waits for a
// console that takes no bytes (console_wait_setting.cc, linked in place of
// the platform's own wait).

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
