#include "history/history_updater.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "board/history_file.h"
#include "board/work_files.h"
#include "platform/platform.h"
#include "platform/run_failure.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

constexpr std::size_t kListBuffer = 100;

// A table of text slots, all empty at the start, that grows as far as a
// slot is used: any caller count and any history length fit.
class SlotTable {
 public:
  std::string& operator[](int slot) {
    const auto index = static_cast<std::size_t>(slot);
    if (index >= slots_.size()) slots_.resize(index + 1);
    return slots_[index];
  }

 private:
  std::vector<std::string> slots_;
};

}  // namespace

HistoryListing HistoryUpdater::update(const CallerRecord& call, const RunConfig& config,
                                      const WorkFiles& files, InputChannel& callerLog,
                                      const WarningSink& warn) {
  SlotTable history;
  SlotTable list;
  // N = c + 1 bounds the trim and the newest-first list. The configuration
  // only gives counts of 0 or more; a smaller one would leave the trim no
  // slot to start from, so it stops the run before the history is touched.
  const int n = text::toIndex(config.callerCount + 1);
  if (n < 1) throw RunFailure("cannot keep a history: the caller count is below 0");

  // 1. Append the current call.
  OutputChannel append = OutputChannel::openForAppending(SharedFiles::kHistory, true);
  HistoryFile::writeRecordLine(append, call);
  append.close();

  // 2. Load the non-blank lines into slots 0 to k; a blank line is
  // overwritten by the line read after it.
  InputChannel load =
      InputChannel::openForReading(SharedFiles::kHistory, HistoryFile::kRecordLength, true);
  int k = 0;
  while (!load.atEnd()) {
    history[k] = load.readLine();
    if (!text::trimLeading(history[k]).empty()) k = k + 1;
  }
  load.close();
  callerLog.close();
  if (text::trimTrailing(history[k]).empty()) k = k - 1;

  // 3. Exclusion check, one slot past the last name: that slot is empty, so
  // an empty name always counts as excluded.
  bool excluded = false;
  const std::string callerName = text::upperCase(call.name);
  for (int j = 0; j <= config.exclusionCount(); ++j) {
    const std::string slot =
        j < config.exclusionCount() ? config.exclusionNames[static_cast<std::size_t>(j)] : "";
    if (text::textEquals(text::upperCase(slot), callerName)) {
      excluded = true;
      break;
    }
  }

  if (!excluded) {
    // 4. The current line, as its own file gives it back.
    OutputChannel tmp = OutputChannel::openForWriting(files.tmpFile);
    HistoryFile::writeRecordLine(tmp, call);
    tmp.close();
    InputChannel tmpIn = InputChannel::openForReading(files.tmpFile);
    history[k + 1] = tmpIn.readLine();
    tmpIn.close();

    // 5. Duplicate pass over slots 0 to k + 1: each slot equal to an
    // earlier one is emptied, so the first occurrence keeps its place. The
    // pairwise comparison of every slot with every later one comes to this,
    // since the slots above k + 1 are empty; a set keeps it linear for long
    // histories.
    std::unordered_set<std::string> seen;
    for (int j = 0; j <= k + 1; ++j) {
      std::string& slot = history[j];
      if (slot.empty()) continue;
      if (!seen.insert(slot).second) slot.clear();
    }
    platform::removeFile(files.tmpFile);
  }

  // 6. Trim to the window of N + 1 slots that starts at slot 1 once slot
  // N - 1 is filled, else at slot 0.
  OutputChannel lc = OutputChannel::openForWriting(files.lcFile);
  history[n - 1] = text::trimLeading(history[n - 1]);
  const int start = history[n - 1].empty() ? 0 : 1;
  for (int j = start; j <= start + n; ++j) {
    history[j] = text::trimTrailing(history[j]);
    if (!history[j].empty()) {
      lc.writeText(history[j]);
      lc.endLine();
    }
  }
  lc.close();
  // The outcome of this copy is not examined: when it fails, the old
  // history stays whole and the run goes on.
  HistoryListing listing;
  listing.historyRewritten = platform::copyFileReplacingOrWarn(
      files.lcFile, SharedFiles::kHistory, warn, "the history was not rewritten");

  // 7. Re-read the trimmed history into list slots 1 on.
  InputChannel lcIn = InputChannel::openForReading(files.lcFile, kListBuffer);
  int p = 1;
  while (!lcIn.atEnd()) {
    list[p] = lcIn.readLine();
    p = p + 1;
  }
  lcIn.close();

  // 8. The newest-first list: list slots N down to 1.
  OutputChannel bull = OutputChannel::openForWriting(files.bullFile, kListBuffer);
  for (p = n; p >= 1; --p) {
    if (!text::trimTrailing(list[p]).empty()) {
      bull.writeText(list[p]);
      bull.endLine();
      ++listing.rows;
    }
  }
  bull.close();
  return listing;
}

}  // namespace talvenor
