// talvenor CONFIG: run once after every call.

#include <memory>
#include <string>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  using namespace talvenor;
  platform::prepareProcess();

  // The whole rest of the command line is the one configuration path.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }

  // Tests fix the clock through this seam; a board never sets it.
  std::unique_ptr<platform::Clock> clock = std::make_unique<platform::SystemClock>();
  if (const auto fixed = parseFixedClock(platform::environmentValue("TALVENOR_TEST_CLOCK"))) {
    clock = std::make_unique<FixedClock>(*fixed);
  }

  Console console(platform::stdoutIsTerminal(), platform::writeStdout);
  RunEnvironment environment{
      console, *clock,
      [](const std::string& line) { platform::writeStderr("talvenor: warning: " + line + "\n"); },
      [](const std::string& line) { platform::writeStderr("talvenor: " + line + "\n"); }};
  return runTalvenor(commandLine, environment);
}
