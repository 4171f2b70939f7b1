// talvenor-view with its clock fixed, for the tests of layouts only: the
// moment a layout shows as its date and time of rendering comes from
// TALVENOR_TEST_CLOCK ("MM-DD-YYYY HH:MM:SS.hh"). It is never installed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/console.h"
#include "clock_setting.h"
#include "platform/clock.h"
#include "platform/console_streams.h"
#include "platform/process.h"
#include "view/view_command.h"

int main(int argc, char** argv) {
  namespace platform = talvenor::platform;
  const char* setting = std::getenv(talvenor::testing::kClockVariable);
  const auto moment = talvenor::testing::parseClockSetting(setting == nullptr ? "" : setting);
  if (!moment) {
    std::fputs("talvenor-view-fixed-clock: TALVENOR_TEST_CLOCK must be MM-DD-YYYY HH:MM:SS.hh\n",
               stderr);
    return 2;
  }
  platform::FixedClock clock(*moment);
  const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  const talvenor::view::ViewEnvironment environment{
      talvenor::ConsoleStream::forStandardOutput(platform::stdoutIsTerminal(),
                                                 platform::environmentValue),
      &clock};
  return talvenor::view::runView(args, environment);
}
