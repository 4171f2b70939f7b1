#pragma once

// The calls a run records before its last one, told call by call by the
// scan and recorded at once into a table of the history, by the same steps
// a run takes for its call. Which calls those are is the listener's: the
// calls since the history's newest line (CallCatchUp), or a first
// install's newest calls (CallFill).

#include <map>
#include <string>

#include "board/call_listener.h"
#include "board/caller_record.h"
#include "board/run_config.h"
#include "history/history_table.h"

namespace talvenor {

class RecordedCalls : public CallListener {
 public:
  // The history the last call is recorded into: the one the run found with
  // the recorded calls in it.
  std::string takeHistory() const { return table_.bytes(); }
  // The history's newest line is the last call's own: no call since.
  bool noCallSince() const { return noCallSince_; }
  int recordedCalls() const { return recorded_; }
  // Of those, the calls whose logon date is `day` ("MM-DD-YYYY").
  int recordedOn(const std::string& day) const;
  // The log lines of the recorded calls, first to last.
  int firstLine() const { return firstLine_; }
  int lastLine() const { return lastLine_; }
  // The log is a new one, every call of it recorded (see CallCatchUp).
  bool newLog() const { return newLog_; }
  // The last call of the log, once told: where it stands and its record
  // line, for the position of the history's newest call.
  const CallPlace& lastCallPlace() const { return lastPlace_; }
  const std::string& lastRecordLine() const { return lastRecordLine_; }

 protected:
  // `historyBytes`: MORVELT.TMP as the run found it.
  RecordedCalls(std::string historyBytes, const RunConfig& config);

  // Records the call of log lines `firstLine` to `lastLine`; `line` and
  // `excluded`, when known, spare the table making them again.
  void record(const CallerRecord& call, int firstLine, int lastLine,
              const std::string* line = nullptr, bool excluded = false);
  // Back to the history as the run found it, nothing recorded.
  void forgetRecorded();
  // Where the last call stands, and its record line.
  void noteLastCall(const CallerRecord& call, const CallPlace& place);

  const RunConfig& config_;
  std::string found_;  // the history as the run found it
  // The found history with the calls recorded so far.
  HistoryTable table_;
  bool noCallSince_ = false;
  bool newLog_ = false;

 private:
  int recorded_ = 0;
  // The recorded calls by logon date.
  std::map<std::string, int> recordedOn_;
  int firstLine_ = 0;
  int lastLine_ = 0;
  CallPlace lastPlace_;
  std::string lastRecordLine_;
};

}  // namespace talvenor
