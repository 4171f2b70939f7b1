// talvenor CONFIG: run once after every call.

#include <memory>
#include <string>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run_driver.h"

namespace {

// A path from the configuration may hold control bytes (a quoted value can
// hold an LF); the error stream still gets exactly one line per report, with
// such bytes in caret form.
std::string asOneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 127) {
      line += "^?";
    } else if (byte < 32 && c != '\t') {
      line += '^';
      line += static_cast<char>(byte + 64);
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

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
      [](const std::string& line) {
        platform::writeStderr("talvenor: warning: " + asOneLine(line) + "\n");
      },
      [](const std::string& line) {
        platform::writeStderr("talvenor: " + asOneLine(line) + "\n");
      }};
  return runTalvenor(commandLine, environment);
}
