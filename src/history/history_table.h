#pragma once

// The history as a table of record lines, updated call by call with the
// steps of a run (the exclusion check, the removal of repeats, the trim),
// for a run that records many calls before its own: the calls it catches
// up, or a fill's newest calls. Each call costs a few look-ups instead of a
// pass over the whole history, so recording every call of a long log into
// a long history stays one pass over the log.
//
// The table holds a history in the form a run writes it: whole lines ended
// by CR LF, none blank or with trailing spaces, none holding a line end or
// a byte 26, no more than the caller count keeps. For such a history one
// call's record comes to this: an excluded caller's line is appended; any
// other call first removes every later copy of a line the history holds
// twice, then appends its line unless the history holds it already; a line
// appended to a full history pushes out the oldest. A history found in
// another form (written by hand, longer than the caller count) takes its
// first call through the run's own update of the whole file, which leaves it
// in that form.

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/caller_record.h"
#include "board/run_config.h"

namespace talvenor {

class HistoryTable {
 public:
  // `foundBytes`: MORVELT.TMP as the run found it.
  HistoryTable(std::string foundBytes, const RunConfig& config);

  // Records `call` as a run after it would have.
  void record(const CallerRecord& call);
  // The same for a call whose record line and exclusion are known, once
  // the table holds a history in its form.
  void record(const std::string& line, bool excluded);
  bool inForm() const { return !raw_; }
  // Back to the history as the run found it.
  void reset();
  // Empty, as for a fill.
  void clear();
  // Whether the table holds the history as the run found it, line for line.
  bool holdsFound();
  // What MORVELT.TMP would hold.
  std::string bytes() const;

 private:
  using Lines = std::list<std::string>;

  // Loads a history of the table's form.
  void load(const std::vector<std::string>& lines);
  void append(const std::string& line);
  void dropOldest();
  // Every copy of a line but its first; false when there was none.
  bool removeRepeats();

  const RunConfig& config_;
  int callerCount_;
  std::string found_;
  // The found history's lines when it has the table's form.
  bool foundInForm_ = false;
  std::vector<std::string> foundLines_;
  // A history not in the table's form, recorded into by the run's own
  // update until it is.
  bool raw_ = false;
  std::string rawBytes_;
  // Unchanged since it was last the found history.
  bool asFound_ = true;
  Lines lines_;
  // Each line's copies, oldest first: those from `first` on are held.
  struct Copies {
    std::vector<Lines::iterator> at;
    std::size_t first = 0;
    std::size_t size() const { return at.size() - first; }
  };
  std::unordered_map<std::string, Copies> copies_;
  // Lines held more than once (a line may stand here after its repeats went).
  std::vector<std::string> repeated_;
};

}  // namespace talvenor
