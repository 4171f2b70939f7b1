// talvenor-view: shows a bulletin in the board's codes on a terminal, or
// converts it for a web page, an ANSI reader or another board family; and
// exports the history as JSON.

#include <string>
#include <vector>

#include "board/console.h"
#include "platform/console_streams.h"
#include "platform/process.h"
#include "view/view_command.h"

int main(int argc, char** argv) {
  namespace platform = talvenor::platform;
  // On Windows the names come from the wide command line, so that a file
  // name with letters beyond ASCII opens as typed.
  const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  const talvenor::view::ViewEnvironment environment{talvenor::ConsoleStream::forStandardOutput(
      platform::stdoutIsTerminal(), platform::environmentValue)};
  return talvenor::view::runView(args, environment);
}
