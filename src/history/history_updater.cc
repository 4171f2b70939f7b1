#include "history/history_updater.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "board/history_file.h"
#include "board/work_files.h"
#include "history/slot_table.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "platform/run_failure.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

constexpr std::size_t kListBuffer = 100;
constexpr std::size_t kReadPiece = 16 * 1024;

// The history table once loaded: slots 0 to k hold the non-blank lines of
// the history with the current call appended, in file order.
struct LoadedHistory {
  SlotTable slots;
  int k = 0;
};

}  // namespace

// What MORVELT.TMP holds, taken for exclusive use while it is read. A
// missing file is a history not yet begun; a file that cannot be looked at
// is no missing one, and stops the run before the history is rewritten.
std::string HistoryUpdater::readHistory() {
  const std::string path = SharedFiles::kHistory;
  platform::File file;
  try {
    file = platform::File::openForExclusiveUse(path, platform::File::Mode::kRead);
  } catch (const platform::MissingFile&) {
    return {};
  }
  std::string bytes = file.readToEnd(kReadPiece);
  file.close();
  return bytes;
}

namespace {

// The call's record line with its CR LF, as every write of a record gives it.
std::string recordLineBytes(const CallerRecord& call) {
  return HistoryFile::recordLineOf(call) + "\r\n";
}

// The call's record line appended in memory: the history's bytes
// up to the append point, then the line, exactly what appending to the file
// would leave. MORVELT.TMP itself changes only when the trimmed history
// replaces it in one step, so a run that stops before that leaves it as it
// was.
std::string appendCurrentCall(std::string bytes, const std::string& recordLine) {
  bytes.resize(appendPointOf(bytes));
  bytes += recordLine;
  return bytes;
}

// The load: the non-blank lines into slots 0 to k; a blank line is
// overwritten by the line read after it. The caller log, open since the
// scan, is closed with the history.
void loadHistory(std::string bytes, LoadedHistory& history) {
  InputChannel load =
      InputChannel::fromBytes(std::move(bytes), SharedFiles::kHistory, HistoryFile::kRecordLength);
  SlotTable& slots = history.slots;
  int k = 0;
  while (!load.atEnd()) {
    slots[k] = load.readLine();
    if (!text::trimLeading(slots[k]).empty()) k = k + 1;
  }
  load.close();
  if (text::trimTrailing(slots[k]).empty()) k = k - 1;
  history.k = k;
}

// The current line (`recordLine`, the call's record line with its CR
// LF) into slot k + 1, as reading it back by the history's rules gives it.
void addCurrentLine(const std::string& recordLine, LoadedHistory& history) {
  InputChannel tmpIn = InputChannel::fromBytes(recordLine, "the call's record line");
  history.slots[history.k + 1] = tmpIn.readLine();
}

// The removal of repeats over slots 0 to k + 1: each slot equal to an earlier
// one is emptied, so the first occurrence keeps its place. The pairwise
// comparison of every slot with every later one comes to this, since the
// slots above k + 1 are empty; a set keeps it linear for long histories.
void removeRepeats(LoadedHistory& history) {
  std::unordered_set<std::string> seen;
  for (int j = 0; j <= history.k + 1; ++j) {
    std::string& slot = history.slots[j];
    if (slot.empty()) continue;
    if (!seen.insert(slot).second) slot.clear();
  }
}

void writeTrimmedLine(OutputChannel& lc, std::string& slot) {
  slot = text::trimTrailing(slot);
  if (slot.empty()) return;
  lc.writeText(slot);
  lc.endLine();
}

// A history of at most c lines besides the current call: the window
// of N + 1 slots that starts at slot 1 once slot N - 1 is filled, else at
// slot 0.
void trimToWindow(int n, LoadedHistory& history, OutputChannel& lc) {
  SlotTable& slots = history.slots;
  slots[n - 1] = text::trimLeading(slots[n - 1]);
  const int start = slots[n - 1].empty() ? 0 : 1;
  for (int j = start; j <= start + n; ++j) writeTrimmedLine(lc, slots[j]);
}

// The first of the newest `count` non-blank slots among 0 to k + 1.
int firstOfNewest(int count, LoadedHistory& history) {
  int first = history.k + 2;
  for (int kept = 0; kept < count && first > 0;) {
    first = first - 1;
    if (!text::trimTrailing(history.slots[first]).empty()) kept = kept + 1;
  }
  return first;
}

// A longer history (left by a stopped run, by a lowered caller count,
// or brought from elsewhere): the window would leave the newest lines out,
// the current call among them, and never shrink the history back. The
// newest c lines of slots 0 to k + 1 are kept instead, oldest first. A
// repeated call keeps its older line when that is among them; when it is
// not, the call's line comes last, so the call is always listed.
void trimToNewest(int callerCount, const std::string& currentLine, LoadedHistory& history,
                  OutputChannel& lc) {
  if (callerCount == 0) return;
  SlotTable& slots = history.slots;
  const int last = history.k + 1;
  int first = firstOfNewest(callerCount, history);
  bool currentKept = false;
  for (int j = first; j <= last && !currentKept; ++j) {
    currentKept = text::textEquals(text::trimTrailing(slots[j]), currentLine);
  }
  if (!currentKept) first = firstOfNewest(callerCount - 1, history);
  for (int j = first; j <= last; ++j) writeTrimmedLine(lc, slots[j]);
  if (!currentKept) {
    lc.writeText(currentLine);
    lc.endLine();
  }
}

// The trim: the trimmed history into `lc`.
void trim(int n, const std::string& currentLine, LoadedHistory& history, OutputChannel& lc) {
  const int callerCount = n - 1;
  if (history.k > callerCount) {
    trimToNewest(callerCount, currentLine, history, lc);
  } else {
    trimToWindow(n, history, lc);
  }
  lc.close();
}

// The steps of one call's record up to the trim, which any later use of
// the history shares: append, load, exclusion check, current line, repeats.
LoadedHistory appendAndLoad(std::string historyBytes, const std::string& recordLine,
                            bool excluded) {
  LoadedHistory history;
  loadHistory(appendCurrentCall(std::move(historyBytes), recordLine), history);
  if (!excluded) {
    addCurrentLine(recordLine, history);
    removeRepeats(history);
  }
  return history;
}

// The trimmed history read again into list slots 1 on.
void rereadTrimmed(const std::string& trimmed, SlotTable& list) {
  InputChannel lcIn = InputChannel::fromBytes(trimmed, "the trimmed history", kListBuffer);
  int p = 1;
  while (!lcIn.atEnd()) {
    list[p] = lcIn.readLine();
    p = p + 1;
  }
}

// The newest-first list: list slots N down to 1, each with the line of
// the trimmed history it came from (slot p is line p).
void listNewestFirst(int n, SlotTable& list, HistoryUpdate& update) {
  OutputChannel bull = OutputChannel::toMemory(&update.newestFirst);
  for (int p = n; p >= 1; --p) {
    if (!text::trimTrailing(list[p]).empty()) {
      bull.writeText(list[p]);
      bull.endLine();
      update.sourceLines.push_back(p);
    }
  }
  bull.close();
}

// The history of one more call, trimmed.
std::string trimmedHistory(int n, std::string historyBytes, const std::string& recordLine,
                           bool excluded) {
  LoadedHistory history = appendAndLoad(std::move(historyBytes), recordLine, excluded);
  std::string trimmed;
  OutputChannel lc = OutputChannel::toMemory(&trimmed);
  trim(n, recordLine.substr(0, recordLine.size() - 2), history, lc);
  return trimmed;
}

}  // namespace

// The configuration only gives counts of 0 or more; a smaller one would
// leave the trim no slot to start from.
int HistoryUpdater::listBound(const RunConfig& config) {
  const int n = text::toIndex(config.callerCount + 1);
  if (n < 1) throw RunFailure("cannot keep a history: the caller count is below 0");
  return n;
}

std::string HistoryUpdater::recordInMemory(std::string historyBytes, const CallerRecord& call,
                                           const RunConfig& config) {
  return trimmedHistory(listBound(config), std::move(historyBytes), recordLineBytes(call),
                        isExcluded(call, config));
}

// The exclusion check: the configuration's rule, which the statistics' top
// lists keep too.
bool HistoryUpdater::isExcluded(const CallerRecord& call, const RunConfig& config) {
  return config.excludes(call.name);
}

HistoryUpdate HistoryUpdater::update(const CallerRecord& call, const RunConfig& config,
                                     std::string historyBytes) {
  const int n = listBound(config);
  HistoryUpdate update;
  update.currentLineCompared = !isExcluded(call, config);
  update.history = trimmedHistory(n, std::move(historyBytes), recordLineBytes(call),
                                  !update.currentLineCompared);
  SlotTable list;
  rereadTrimmed(update.history, list);
  listNewestFirst(n, list, update);
  return update;
}

}  // namespace talvenor
