#pragma once

// The program talvenor-view: the request of its command line carried out,
// the output written to standard output or the -o file. Unlike talvenor,
// this is a tool for the sysop's shell, with the usual Unix exit statuses:
// 0 done, 1 a file that could not be read or written, 2 a command line it
// does not understand.

#include <string>
#include <vector>

#include "bulletin/ansi_output.h"
#include "platform/clock.h"
#include "view/view_options.h"

namespace talvenor::view {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFileFailure = 1;
inline constexpr int kExitUsage = 2;

// What the terminal output asks of the process's surroundings: what its
// standard output is and takes.
struct ViewEnvironment {
  ConsoleStream standardOutput;
  // The moment a layout shows as its date and time of rendering; the
  // system's when none is given.
  platform::Clock* clock = nullptr;
};

// The whole program: reads, converts, writes, and reports a failure as one
// line on standard error.
int runView(const std::vector<std::string>& args, const ViewEnvironment& environment);

}  // namespace talvenor::view
