#pragma once

// A layout run of the viewer: the history and the layout read, the calls
// chosen (callers hidden, the rows counted off), the calls today and the
// moment of rendering found, the result made in the board's codes.

#include <functional>
#include <string>
#include <vector>

#include "bulletin/layout.h"
#include "platform/clock.h"

namespace talvenor::view {

struct LayoutRequest {
  std::string layoutPath;  // empty: no layout, the input is a bulletin
  std::vector<std::string> hiddenNames;
  int maxRows = -1;       // -1: every call of the history
  std::string countPath;  // empty: count.dat beside the history
  // The caller log whose statistics a layout shows; read only when the
  // layout shows them.
  std::string logPath;
};

// Takes the layout options at args[i] ("--layout FILE", "--hide NAME",
// "--rows N", "--count FILE"), moving `i` past a value. False when args[i]
// is none of them; on a bad value, `error` says why.
bool takeLayoutOption(const std::vector<std::string>& args, std::size_t& i, LayoutRequest& request,
                      std::string& error);

// The history (the bytes of the viewer's input at `historyPath`) through
// the layout, in the board's codes. A layout fault names the layout's line
// and column; a line that is no record names the history's line.
// A layout that shows the caller log's statistics has them gathered from
// `request.logPath` by the run's own scan, its hidden callers left out of
// the top lists as the configuration's never-listed names are; `refuse`,
// when given, refuses a layout byte that the output cannot show.
std::string layoutBulletin(const LayoutRequest& request, std::string history,
                           const std::string& historyPath, platform::Clock& clock,
                           const std::function<void(const bulletin::Layout&)>& refuse = {});

}  // namespace talvenor::view
