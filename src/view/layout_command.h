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
  // An entry of a publication list, rendered as a run publishes it: its
  // layout, rows and form come from the list.
  std::string entryList;  // empty: none
  int entryLine = 0;
};

// Takes the layout options at args[i] ("--layout FILE", "--hide NAME",
// "--rows N", "--count FILE", "--entry LIST:LINE"), moving `i` past a
// value. False when args[i] is none of them; on a bad value, `error` says
// why.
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

// The entry of the request's publication list from the viewer's input at
// `inputPath` (the history for a layout and for json, the bulletin for
// "-"), byte for byte what a run publishes from the same files at the same
// moment. The list and the entry's layout are read before the input.
std::string entryOutput(const LayoutRequest& request, const std::string& inputPath,
                        platform::Clock& clock);

}  // namespace talvenor::view
