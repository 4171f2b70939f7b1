#pragma once

// Which calls of the caller log a run records. A run records the last call
// of the log; before it, oldest first, every call that the log holds after
// the call of the history's newest line (a run that was killed, stopped on
// the lock, or one run for two calls leaves such calls behind). The call of
// the history's newest line is the last call of the log whose record line
// equals that line and after which, with the calls before it, the history
// ends as runs would have left it: of a call logged twice, the later copy
// when recording the calls between the two leaves the history as it is
// (they changed nothing, or went round a full history to the same lines),
// or when the history lacks no call between them. When no call matches, or
// the last call is the newest line's, nothing is caught up.
//
// The calls are told by the scan as it reads the log, and each caught-up
// call is recorded at once into a table of the history, by the same steps
// a run takes for its call; a later match starts that table again. So
// nothing is ever dropped and the result is that of runs after each call,
// whatever the calls were. Kept are the history's table and the newest
// calls since the first match, at most one more than the history has lines
// (only they can be matched with its lines): memory stays that of the
// history however many calls the log holds, and each call costs the same
// however long the history is.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/caller_record.h"
#include "board/log_position.h"
#include "board/run_config.h"
#include "history/recorded_calls.h"

namespace talvenor {

class CallCatchUp : public RecordedCalls {
 public:
  // `historyBytes`: MORVELT.TMP as the run found it. `position`: where
  // the call last recorded into that history stands in this log, when
  // known; a call that begins there with its record is that call, however
  // many calls of the log look like it, and every call after it is new.
  // Where no call of the log stands there (a log rotated or cut), the call
  // is looked for by the history's newest line.
  CallCatchUp(std::string historyBytes, const RunConfig& config,
              std::optional<LogPosition> position = std::nullopt);

  void callEnded(const EndedCall& call) override;
  void lastCallEnded(const CallerRecord& call, const CallPlace& place) override;

  // The log is a new one (the board started it afresh): the position went
  // with the history but no call stands there, no call of the log is the
  // newest line's, and every call of it is later than that line by its date
  // and time. Every call of it is recorded, oldest first (newLog()).

  // A call's moment from its date "MM-DD-YY" and time "HH:MM", growing with
  // time; a two-digit year below 80 is of the 2000s, any other of the
  // 1900s. Nothing for texts of another form.
  static std::optional<long long> momentOf(std::string_view date, std::string_view time);

  // The newest non-blank line of a history, trailing spaces removed;
  // nothing when it holds none.
  static std::optional<std::string> newestLine(const std::string& historyBytes);

 private:
  // Whether a call with this logon line can be the newest line's call, by
  // its date and time as the line holds them: most calls of a long log are
  // passed over at that cost.
  bool mayMatch(const std::optional<std::string_view>& logonLine) const;
  bool matches(const CallerRecord& record) const;
  // A call's record, its record line and whether its caller is excluded.
  struct Made {
    bool valid = false;
    bool hasLogonLine = false;
    std::string logonLine;
    CallerRecord scanned;
    CallerRecord record;
    std::string line;
    bool excluded = false;
  };
  const Made& made(const EndedCall& call);
  void record(const EndedCall& call);
  // The catch-up starts again after the call just told.
  void startAfterMatch();
  // Before any match: records the call while every call so far is later
  // than the newest line, in case the log is a new one.
  void keepIfLater(const EndedCall& call);
  // Whether the call at `firstByte` to `endByte` with `recordLine` is the
  // one the position names.
  bool isAtPosition(std::uint64_t firstByte, std::uint64_t endByte,
                    const std::string& recordLine) const;
  // At a call recorded since the first match whose record is the newest
  // line: starts the catch-up after it when the history is taken to have
  // recorded it.
  void takeMatch(const CallerRecord& record);
  // Whether the history as the run found it ends as recording the calls
  // since the earlier match and then this one would have left it.
  bool endsAsRecorded(const CallerRecord& record);
  // Whether recording the last call after those recorded so far gives the
  // history as the run found it.
  bool recordingLeavesFound(const CallerRecord& call);
  // The found history's non-blank lines, oldest first.
  const std::vector<std::string>& foundLines();
  std::size_t sinceBound();

  struct SinceMatch {
    std::string line;
    bool excluded;
  };

  std::optional<std::string> newest_;
  std::optional<std::string> newestDate_;
  std::optional<std::string> newestTime_;
  std::optional<long long> newestMoment_;
  // Every call so far is later than the newest line.
  bool laterCallsOnly_ = false;
  bool matched_ = false;
  std::vector<std::string> foundLines_;
  std::unordered_set<std::string> foundSet_;
  // The newest calls since the first match, at most one more than the
  // history has lines.
  std::deque<SinceMatch> since_;
  Made made_;
  std::optional<LogPosition> position_;
  // The call of the position has been found: every call after it is new.
  bool atPosition_ = false;
  // The scan has passed the place without finding the call there.
  bool positionMissed_ = false;
};

}  // namespace talvenor
