#include "scan/log_scanner.h"

#include <cstdint>
#include <cstring>

#include "platform/run_failure.h"
#include "scan/logon_line_parser.h"
#include "textio/byte_search.h"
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A logon line by the columns the parser takes: the date "NN-NN-NN" in
// columns 1 to 8, the time "NN:NN" in 11 to 15, two spaces after each, and
// from column 18 the node in parentheses, "(" then digits then ")".
bool hasLogonColumns(std::string_view line) {
  static constexpr std::string_view kShape = "NN-NN-NN  NN:NN  (N";
  if (line.size() <= kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'N' ? !isDigit(line[i]) : line[i] != kShape[i]) return false;
  }
  std::size_t i = kShape.size();
  while (i < line.size() && isDigit(line[i])) ++i;
  return i < line.size() && line[i] == ')';
}

// A byte of a word: a letter, a digit, or any byte above 127 (a code page
// 437 letter, a part of a UTF-8 one).
bool isWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return isDigit(c) || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

// Whether each "Off" of the line is part of a longer word (Offenbach,
// TakeOff, Off2): a word byte right before it or right after it.
bool holdsOffOnlyInsideWords(std::string_view line) {
  for (std::size_t at = line.find("Off"); at != std::string_view::npos;
       at = line.find("Off", at + 1)) {
    const bool before = at > 0 && isWordByte(line[at - 1]);
    const bool after = at + 3 < line.size() && isWordByte(line[at + 3]);
    if (!before && !after) return false;
  }
  return true;
}

// 1999900 as "1,999,900", for a sysop to read at a glance.
std::string withThousands(long long n) {
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

}  // namespace

void LogScanner::showProcessing(std::string_view line) {
  if (console_.discards()) return;
  if (!console_.screenDue()) {
    waitingLine_.assign(line);
    screenWaiting_ = true;
    return;
  }
  screenWaiting_ = false;
  drawProcessing(line);
}

void LogScanner::showWaitingScreen() {
  if (!screenWaiting_) return;
  screenWaiting_ = false;
  drawProcessing(waitingLine_);
}

void LogScanner::drawProcessing(std::string_view line) {
  console_.showPhaseWithLine("PROCESSING.........", Colour::kLightCyan, Colour::kLightGrey, line);
  console_.present();
}

void LogScanner::beginCall(int lineNumber, const CallerRecord& call) {
  // Lines before the first call (a log's heading) are no call of their own.
  if (callStart_ != 0) {
    EndedCall ended;
    ended.firstLine = callStart_;
    ended.lastLine = lineNumber - 1;
    ended.firstByte = callStartByte_;
    ended.endByte = lineByte_;
    ended.recordable = untaken_.empty();
    if (logonLineTaken_) ended.logonLine = lastLogonLine_;
    ended.scanned = &call;
    ended.parseLogonLine = &LogonLineParser::parse;
    listener_->callEnded(ended);
  }
  callStart_ = lineNumber;
  callStartByte_ = lineByte_;
}

void LogScanner::scan(InputChannel& log, CallerRecord& call, CallListener* listener) {
  listener_ = listener;
  // The board appends its calls after whatever the log holds, an end mark
  // that an editor left included: only bytes 26 at its very end end it.
  log.setEndMark(InputChannel::EndMark::kOnlyTrailing);
  // Only a line holding an "f" can be ignored for its "Off".
  log.setWatchedByte('f');
  // Boards on any system write their log: an LF alone ends a line too.
  log.setLfEndsLine();
  logName_ = log.name();
  try {
    while (!log.atEnd()) {
      const int lineNumber = log.lineNumber();
      lineByte_ = log.bytePosition();
      const InputChannel::LineView line = log.readLineView();
      if (line.overLimit) {
        markUntaken(lineNumber, InputChannel::kLineOverLimit);
      } else {
        scanLine(line.text, lineNumber, call, line.mayHoldWatched);
      }
    }
  } catch (...) {
    // A stop leaves the latest logon line on the screen, as every line's
    // screen would.
    showWaitingScreen();
    throw;
  }
  showWaitingScreen();
  warnOfMoreSkips();
  // A line not taken in the last call stops the run, at the first such
  // line, as if the scan had stopped there.
  if (!untaken_.empty()) {
    const UntakenLine& first = untaken_.held.front();
    throw RunFailure(linePlace(shownName(logName_), first.lineNumber), std::string(first.reason()));
  }
  if (logonLineTaken_) LogonLineParser::parse(lastLogonLine_, call);
  if (listener_ != nullptr) {
    const CallPlace place{callStartByte_, log.bytePosition()};
    listener_->lastCallEnded(call, place);
  }
}

void LogScanner::scanLine(std::string_view line, int lineNumber, CallerRecord& call,
                          bool mayHoldF) {
  if (beginsWith(line, "*********")) return;

  // Status lines; both words end in "y".
  const std::string_view untrailed = text::in_place::trimTrailing(line);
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

  // An ignored line: "Off" anywhere, inside a word too; but a logon line
  // by its columns is ignored only for an "Off" that stands as a word of
  // its own ("Log Off"), so that a caller from Offenbach is still a call.
  if (mayHoldF && text::holdsThreeBytes(line, "Off") &&
      !(hasLogonColumns(line) && holdsOffOnlyInsideWords(line))) {
    return;
  }

  // The tests from here on but the logon line's look at the line after its
  // leading spaces, and its first byte tells which of their markers it can
  // begin with.
  const std::string_view lead = text::in_place::trimLeading(line);
  const char first = lead.empty() ? ' ' : lead.front();
  // A call header starts the call's own figures again, so that a
  // call without a minutes or status line (a dropped carrier) shows none
  // rather than the call before it's; it goes on through the tests.
  if (first == 'C' && beginsWith(lead, "Caller Number")) {
    if (listener_ != nullptr) {
      beginCall(lineNumber, call);
      headerSeen_ = true;
    }
    if (!untaken_.empty()) skipUntakenLines();
    call.downloads = 0;
    call.uploads = 0;
    call.messages = 0;
    call.minutes = 0;
    call.status.clear();
  }
  // Counted lines.
  if (first == '(') {
    if (beginsWith(lead, "(D)")) call.downloads = call.downloads + 1;
    if (beginsWith(lead, "(U)")) call.uploads = call.uploads + 1;
  }
  if (first == 'M' && beginsWith(lead, "Message Left:")) call.messages = call.messages + 1;
  // A logon line: column 3 of the line as read.
  if (line.size() >= 3 && line[2] == '-') {
    // A log without call headers has a call per logon line.
    if (listener_ != nullptr && !headerSeen_) beginCall(lineNumber, call);
    if (!untaken_.empty()) skipUntakenLines();
    takeLogonLine(line, lineNumber);
  }
  if (first == 'M' && beginsWith(lead, "Minutes")) takeMinutesLine(line, lineNumber, call);
}

void LogScanner::takeLogonLine(std::string_view line, int lineNumber) {
  showProcessing(line);
  if (const std::optional<std::string_view> failure = LogonLineParser::check(line)) {
    markUntaken(lineNumber, *failure);
    return;
  }
  lastLogonLine_.assign(line);
  logonLineTaken_ = true;
}

void LogScanner::takeMinutesLine(std::string_view line, int lineNumber, CallerRecord& call) {
  if (std::optional<std::string> failure = minutes_.capture(line, call)) {
    markUntaken(lineNumber, {}, std::move(*failure));
  }
}

void LogScanner::markUntaken(int lineNumber, std::string_view fixedReason, std::string madeReason) {
  // Past the lines that can still be warned of one by one, a reason would
  // never be shown: only the count and the place are kept.
  if (untaken_.held.size() < static_cast<std::size_t>(kWarnedSkips - warnedSkips_) ||
      untaken_.held.empty()) {
    untaken_.held.push_back({lineNumber, fixedReason, std::move(madeReason)});
    return;
  }
  ++untaken_.more;
  untaken_.lastMore = lineNumber;
}

void LogScanner::skipUntakenLines() {
  for (const UntakenLine& line : untaken_.held) {
    if (warnedSkips_ < kWarnedSkips) {
      ++warnedSkips_;
      warn_(linePlace(shownName(logName_), line.lineNumber) +
            " skipped: " + std::string(line.reason()));
    } else {
      ++moreSkips_;
      lastSkip_ = line.lineNumber;
    }
  }
  if (untaken_.more > 0) {
    moreSkips_ += untaken_.more;
    lastSkip_ = untaken_.lastMore;
  }
  untaken_.held.clear();
  untaken_.more = 0;
  minutes_.removeLeftTiFile();
}

void LogScanner::warnOfMoreSkips() {
  if (moreSkips_ == 0) return;
  warn_(shownName(logName_) + ": " + withThousands(moreSkips_) +
        (moreSkips_ == 1 ? " more line" : " more lines") + " skipped (the last at line " +
        std::to_string(lastSkip_) + ")");
}

}  // namespace talvenor
