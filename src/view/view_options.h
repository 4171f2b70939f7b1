#pragma once

// The command line of talvenor-view: one table of its options, from which
// both the parsing and --help are made, so that no option is taken that
// --help does not list, nor listed that is not taken.

#include <string>
#include <vector>

#include "bulletin/ansi_output.h"
#include "view/layout_command.h"

namespace talvenor::view {

using bulletin::ColourChoice;

// The outputs; each is one row of the option table.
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

// The request of the arguments after the program name; on a command line it
// does not understand, `error` says why and the request is of no use.
ViewRequest parseViewArguments(const std::vector<std::string>& args, std::string& error);

// What --help shows.
std::string viewUsage();

}  // namespace talvenor::view
