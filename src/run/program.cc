#include "run/program.h"

#include <string>
#include <utility>

#include "board/console.h"
#include "platform/platform.h"
#include "run/run_driver.h"

namespace talvenor {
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

int runProgram(int argc, char** argv, platform::Clock& clock,
               std::function<void()> beforePublishing) {
  platform::prepareProcess();
  // The whole rest of the command line is the one configuration path.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  Console console(
      ConsoleStream::forStandardOutput(platform::stdoutIsTerminal(), platform::environmentValue),
      platform::writeStdout);
  RunEnvironment environment{
      console, clock,
      [](const std::string& line) {
        platform::writeStderr("talvenor: warning: " + asOneLine(line) + "\n");
      },
      [](const std::string& line) { platform::writeStderr("talvenor: " + asOneLine(line) + "\n"); },
      std::move(beforePublishing)};
  return runTalvenor(commandLine, environment);
}

}  // namespace talvenor
