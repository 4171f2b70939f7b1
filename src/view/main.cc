// talvenor-view: shows a bulletin in the board's codes on a terminal, or
// converts it for a web page, an ANSI reader or another board family; and
// exports the history as JSON.

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "view/view_command.h"

namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const talvenor::view::ViewEnvironment environment{talvenor::platform::stdoutIsTerminal(),
                                                    environmentValue("NO_COLOR"),
                                                    environmentValue("TERM")};
  return talvenor::view::runView(args, environment);
}
