#pragma once

// The command line of talvenor-view: which output, whether the terminal
// output has colours, the input file and where the output goes. Unlike
// talvenor, this is a tool for the sysop's shell, with the usual Unix exit
// statuses: 0 done, 1 a file that could not be read or written, 2 a command
// line it does not understand.

#include <string>
#include <string_view>
#include <vector>

#include "bulletin/ansi_output.h"
#include "platform/clock.h"
#include "view/layout_command.h"

namespace talvenor::view {

using bulletin::ColourChoice;

enum class ViewFormat {
  kTerminal,
  kHtml,
  kHtmlFragment,
  kAns,
  kPipe,
  kCtrlA,
  kText,
  kPng,
  kJson,
  kBoard
};

struct ViewRequest {
  ViewFormat format = ViewFormat::kTerminal;
  ColourChoice colour = ColourChoice::kAuto;
  std::string input;
  LayoutRequest layout;    // with a layout, the input is the history
  int refreshSeconds = 0;  // --html: 0, or how often the page loads itself again
  std::string output;      // empty: standard output
  bool help = false;
  bool version = false;
};

inline constexpr int kExitDone = 0;
inline constexpr int kExitFileFailure = 1;
inline constexpr int kExitUsage = 2;

extern const char* const kUsage;

// The request of the arguments after the program name; on a command line it
// does not understand, `error` says why and the request is of no use.
ViewRequest parseViewArguments(const std::vector<std::string>& args, std::string& error);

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
