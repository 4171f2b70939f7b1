#include "scan/log_scanner.h"

#include <string_view>

#include "platform/run_failure.h"

namespace talvenor {
namespace {

// The markers are compared exactly, byte for byte, letter case included.
// These views follow the text operations' rules (a text shorter than the
// marker never matches; only the space character is trimmed) without
// making a copy of every line of a large log.
bool beginsWith(std::string_view t, std::string_view marker) {
  return t.size() >= marker.size() && t.substr(0, marker.size()) == marker;
}

bool endsWith(std::string_view t, std::string_view marker) {
  return t.size() >= marker.size() && t.substr(t.size() - marker.size()) == marker;
}

std::string_view withoutLeadingSpaces(std::string_view t) {
  const auto first = t.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : t.substr(first);
}

std::string_view withoutTrailingSpaces(std::string_view t) {
  const auto last = t.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : t.substr(0, last + 1);
}

}  // namespace

void LogScanner::showProcessing(const std::string& line) {
  console_.showPhase("PROCESSING.........", Colour::kLightCyan);
  console_.setColour(Colour::kLightGrey);
  console_.writeLine("");
  console_.writeLine(line);
  console_.present();
}

void LogScanner::scan(InputChannel& log, CallerRecord& call) {
  while (!log.atEnd()) {
    const int lineNumber = log.lineNumber();
    const std::string line = log.readLine();
    try {
      scanLine(line, call);
    } catch (const RunFailure& failure) {
      throw RunFailure(log.name() + " line " + std::to_string(lineNumber), failure.what());
    }
  }
}

void LogScanner::scanLine(const std::string& line, CallerRecord& call) {
  const std::string_view view(line);

  // 1. Separator line.
  if (beginsWith(view, "*********")) return;

  // 2 and 3. Status lines.
  const std::string_view untrailed = withoutTrailingSpaces(view);
  if (endsWith(untrailed, "Abnormally")) {
    call.status = "A";
    return;
  }
  if (endsWith(untrailed, "Normally")) {
    call.status = "N";
    return;
  }

  // 4. Ignored line: "Off" anywhere, inside a word too.
  if (view.find("Off") != std::string_view::npos) return;

  const std::string_view lead = withoutLeadingSpaces(view);
  // 5. Call-header line resets the counters and goes on through the tests.
  if (beginsWith(lead, "Caller Number")) {
    call.downloads = 0;
    call.uploads = 0;
    call.messages = 0;
  }
  // 6 to 8. Counted lines.
  if (beginsWith(lead, "(D)")) call.downloads = call.downloads + 1;
  if (beginsWith(lead, "(U)")) call.uploads = call.uploads + 1;
  if (beginsWith(lead, "Message Left:")) call.messages = call.messages + 1;
  // 9. Logon line: column 3 of the line as read.
  if (view.size() >= 3 && view[2] == '-') {
    showProcessing(line);
    parser_.parse(line, call);
  }
  // 10. Minutes line.
  if (beginsWith(lead, "Minutes")) minutes_.capture(line, call);
}

}  // namespace talvenor
