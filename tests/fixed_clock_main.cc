// talvenor with its clock fixed, for the end-to-end tests only: the same
// program as the one a board runs, reading the moment from
// TALVENOR_TEST_CLOCK ("MM-DD-YYYY HH:MM:SS.hh") instead of the system
// clock. It is never installed.
//
// With TALVENOR_TEST_HOLD set to the path of a named pipe, the run also
// stops just before it publishes its bulletin and goes on once a byte has
// been written to the pipe (or its writer has closed it): a test opening the
// pipe for writing knows the run is there.
//
// TALVENOR_TEST_CONSOLE_WAIT, in seconds, sets how long the run waits for a
// console that takes no bytes (console_wait_setting.cc, linked in place of
// the platform's own wait); TALVENOR_TEST_WATCH_QUIET, in milliseconds, how
// long a run with --on-change waits for the caller log to stay as it is.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "clock_setting.h"
#include "platform/clock.h"
#include "run/program.h"

namespace {

// Waits at `pipePath` until the test lets the run go on.
void holdAt(const std::string& pipePath) {
  int fd;
  while ((fd = ::open(pipePath.c_str(), O_RDONLY)) < 0 && errno == EINTR) {
  }
  if (fd < 0) return;
  char byte;
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const char* setting = std::getenv(talvenor::testing::kClockVariable);
  const auto moment = talvenor::testing::parseClockSetting(setting == nullptr ? "" : setting);
  if (!moment) {
    std::fputs("talvenor-fixed-clock: TALVENOR_TEST_CLOCK must be MM-DD-YYYY HH:MM:SS.hh\n",
               stderr);
    return 2;
  }
  if (const char* quiet = std::getenv("TALVENOR_TEST_WATCH_QUIET"); quiet != nullptr) {
    talvenor::setWatchQuiet(std::atoi(quiet));
  }
  talvenor::platform::FixedClock clock(*moment);
  std::function<void()> beforePublishing;
  if (const char* hold = std::getenv("TALVENOR_TEST_HOLD"); hold != nullptr && *hold != '\0') {
    beforePublishing = [pipePath = std::string(hold)] { holdAt(pipePath); };
  }
  return talvenor::runProgram(argc, argv, clock, std::move(beforePublishing));
}
