#include "run/program.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/console.h"
#include "platform/platform.h"
#include "run/config_reader.h"
#include "run/run_driver.h"
#include "textio/message_line.h"
#include "version.h"

namespace talvenor {
namespace {

constexpr const char* kUsage =
    "usage: talvenor CONFIG\n"
    "\n"
    "Run once after every call, in the board's directory: reads the caller log\n"
    "named in the configuration file CONFIG, counts the call in count.dat, keeps\n"
    "the recent callers in MORVELT.TMP (both in the current directory) and\n"
    "publishes the last-callers bulletin named in CONFIG.\n"
    "\n"
    "The whole command line is the one configuration path. The exit status is\n"
    "always 0; a stop or a warning is one line on standard error.\n"
    "\n"
    "  talvenor --help, -h      show this text\n"
    "  talvenor --version, -V   show the version\n"
    "\n"
    "See talvenor(1).\n";

// --help and --version answer only when they are the whole command line and
// no configuration file of that name can be found: a board whose
// configuration is called "-h" keeps working.
std::optional<std::string> answerToOption(const std::string& commandLine) {
  std::optional<std::string> answer;
  if (commandLine == "--help" || commandLine == "-h") answer = kUsage;
  if (commandLine == "--version" || commandLine == "-V") {
    answer = std::string("talvenor ") + kVersion + "\n";
  }
  if (answer && platform::fileExists(locateConfigFile(commandLine))) answer.reset();
  return answer;
}

}  // namespace

int runProgram(int argc, char** argv, platform::Clock& clock,
               std::function<void()> beforePublishing) {
  platform::prepareProcess();
  // The whole rest of the command line is the one configuration path.
  const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
  std::string commandLine;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) commandLine += ' ';
    commandLine += arguments[i];
  }
  if (const auto answer = answerToOption(commandLine)) {
    platform::writeStdout(*answer);
    return 0;
  }
  ConsoleStream stream =
      ConsoleStream::forStandardOutput(platform::stdoutIsTerminal(), platform::environmentValue);
  if (platform::terminalTakesUtf8()) stream.utf8 = stream.terminal;
  Console console(stream, platform::writeStdout);
  RunEnvironment environment{
      console, clock,
      // A path or a field of a file may hold any byte (a quoted value can
      // hold an LF, a history line an escape sequence): each report is
      // still one line the terminal only shows.
      [](const std::string& line) {
        platform::writeStderr("talvenor: warning: " + text::messageLineText(line) + "\n");
      },
      [](const std::string& line) {
        platform::writeStderr("talvenor: " + text::messageLineText(line) + "\n");
      },
      std::move(beforePublishing)};
  return runTalvenor(commandLine, environment);
}

}  // namespace talvenor
