#include "scan/log_scanner.h"

#include <cstring>

#include "platform/run_failure.h"
#include "scan/logon_line_parser.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The markers are compared exactly, byte for byte, letter case included.
// These views follow the text operations' rules (a text shorter than the
// marker never matches; only the space character is trimmed) without
// making a copy of any line of a large log.
// The markers are literals, so each comparison has a fixed length and
// compiles to a few loads.
template <std::size_t N>
bool beginsWith(std::string_view t, const char (&marker)[N]) {
  return t.size() >= N - 1 && std::memcmp(t.data(), marker, N - 1) == 0;
}

template <std::size_t N>
bool endsWith(std::string_view t, const char (&marker)[N]) {
  return t.size() >= N - 1 && std::memcmp(t.data() + t.size() - (N - 1), marker, N - 1) == 0;
}

// "Off" at any column, inside a word too. A log is written mostly in
// capitals, so its "ff" is looked for, and the "O" before it checked.
bool holdsOff(std::string_view line) {
  if (line.size() < 3) return false;
  const char* const end = line.data() + line.size() - 1;  // the last "f" there can be
  for (const char* f = line.data() + 1; f < end; ++f) {
    f = static_cast<const char*>(std::memchr(f, 'f', static_cast<std::size_t>(end - f)));
    if (f == nullptr) return false;
    if (f[-1] == 'O' && f[1] == 'f') return true;
  }
  return false;
}

}  // namespace

void LogScanner::showProcessing(std::string_view line) {
  console_.showPhase("PROCESSING.........", Colour::kLightCyan);
  console_.setColour(Colour::kLightGrey);
  console_.writeLine("");
  console_.writeLine(line);
  console_.present();
}

void LogScanner::scan(InputChannel& log, CallerRecord& call) {
  // The board appends its calls after whatever the log holds, an end mark
  // that an editor left included: only bytes 26 at its very end end it.
  log.setEndMark(InputChannel::EndMark::kOnlyTrailing);
  // Only a line holding an "f" can be ignored for its "Off".
  log.setWatchedByte('f');
  logName_ = log.name();
  while (!log.atEnd()) {
    const int lineNumber = log.lineNumber();
    const InputChannel::LineView line = log.readLineView();
    if (line.overLimit) {
      untaken_.push_back({lineNumber, InputChannel::kLineOverLimit});
    } else {
      scanLine(line.text, lineNumber, call, line.mayHoldWatched);
    }
  }
  // A line not taken in the last call stops the run, at the first such
  // line, as if the scan had stopped there.
  if (!untaken_.empty()) {
    const UntakenLine& first = untaken_.front();
    throw RunFailure(shownName(logName_) + " line " + std::to_string(first.lineNumber),
                     first.reason);
  }
  if (logonLineTaken_) LogonLineParser::parse(lastLogonLine_, call);
}

void LogScanner::scanLine(std::string_view line, int lineNumber, CallerRecord& call,
                          bool mayHoldF) {
  // 1. Separator line.
  if (beginsWith(line, "*********")) return;

  // 2 and 3. Status lines; both words end in "y".
  const std::string_view untrailed = text::view::trimTrailing(line);
  if (!untrailed.empty() && untrailed.back() == 'y') {
    if (endsWith(untrailed, "Abnormally")) {
      call.status = "A";
      return;
    }
    if (endsWith(untrailed, "Normally")) {
      call.status = "N";
      return;
    }
  }

  // 4. Ignored line: "Off" anywhere, inside a word too.
  if (mayHoldF && holdsOff(line)) return;

  // Tests 5 to 8 and 10 look at the line after its leading spaces, and its
  // first byte tells which of their markers it can begin with.
  const std::string_view lead = text::view::trimLeading(line);
  const char first = lead.empty() ? ' ' : lead.front();
  // 5. Call-header line resets the counters and goes on through the tests.
  if (first == 'C' && beginsWith(lead, "Caller Number")) {
    if (!untaken_.empty()) skipUntakenLines();
    call.downloads = 0;
    call.uploads = 0;
    call.messages = 0;
  }
  // 6 to 8. Counted lines.
  if (first == '(') {
    if (beginsWith(lead, "(D)")) call.downloads = call.downloads + 1;
    if (beginsWith(lead, "(U)")) call.uploads = call.uploads + 1;
  }
  if (first == 'M' && beginsWith(lead, "Message Left:")) call.messages = call.messages + 1;
  // 9. Logon line: column 3 of the line as read.
  if (line.size() >= 3 && line[2] == '-') {
    if (!untaken_.empty()) skipUntakenLines();
    takeLogonLine(line, lineNumber);
  }
  // 10. Minutes line.
  if (first == 'M' && beginsWith(lead, "Minutes")) takeMinutesLine(line, lineNumber, call);
}

void LogScanner::takeLogonLine(std::string_view line, int lineNumber) {
  showProcessing(line);
  try {
    LogonLineParser::check(line);
  } catch (const RunFailure& failure) {
    untaken_.push_back({lineNumber, failure.what()});
    return;
  }
  lastLogonLine_.assign(line);
  logonLineTaken_ = true;
}

void LogScanner::takeMinutesLine(std::string_view line, int lineNumber, CallerRecord& call) {
  if (std::optional<std::string> failure = minutes_.capture(line, call)) {
    untaken_.push_back({lineNumber, std::move(*failure)});
  }
}

void LogScanner::skipUntakenLines() {
  for (const UntakenLine& line : untaken_) {
    warn_(shownName(logName_) + " line " + std::to_string(line.lineNumber) +
          " skipped: " + line.reason);
  }
  untaken_.clear();
  minutes_.removeLeftTiFile();
}

}  // namespace talvenor
