#pragma once

// A layout run of the viewer: the history and the layout read, the calls
// chosen (callers hidden, the rows counted off), the calls today and the
// moment of rendering found, the result made in the board's codes.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/log_statistics.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/form_writer.h"
#include "bulletin/layout.h"
#include "bulletin/publication.h"
#include "platform/clock.h"
#include "view/view_input.h"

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

// The history (the viewer's input at `historyPath`) through the layout, in
// the board's codes, made as often as an output reads it and never held
// whole. The layout, the calls today, the moment and the log's statistics
// are read once, and the history is read through once and checked whole,
// at the start: a layout fault names the layout's line and column, a line
// that is no record the history's line, before any output. Each making
// then reads the history again from its end, newest call first, a stretch
// of it at a time (the newest stretches are kept from the first reading).
// A layout that shows the caller log's statistics has them gathered from
// `request.logPath` by the run's own scan, its hidden callers left out of
// the top lists as the configuration's never-listed names are; `refuse`,
// when given, refuses a layout byte that the output cannot show.
class LayoutBulletin {
 public:
  // The most a layout may make, in the board's codes: more is refused
  // before any output is written.
  static constexpr std::uint64_t kMaxBytes = std::uint64_t{256} * 1024 * 1024;
  // Where the history may be read again from: about this many bytes apart.
  static constexpr std::size_t kStretchBytes = 128 * 1024;

  // The calls the rows show: all but the hidden callers (letter case
  // ignored), at most `maxRows` of them (-1: every one).
  struct Rows {
    std::vector<std::string> hiddenNames;
    int maxRows = -1;
  };
  // When the history's lines are checked: first, or, as a run publishes,
  // after the calls today and the statistics are found.
  enum class Checked { kHistoryFirst, kHistoryLast };

  LayoutBulletin(const LayoutRequest& request, const std::string& historyPath, ViewSource& history,
                 platform::Clock& clock,
                 const std::function<void(const bulletin::Layout&)>& refuse = {});
  // A layout already read (from `layoutPath`), its rows `rows`; the
  // request gives the calls today, the log and its hidden callers.
  LayoutBulletin(bulletin::Layout layout, std::string layoutPath, const Rows& rows,
                 const LayoutRequest& request, const std::string& historyPath, ViewSource& history,
                 platform::Clock& clock, Checked checked);
  // Every byte to `feed`.
  void make(const bulletin::BoardCodeFeed& feed);

 private:
  static constexpr std::size_t kKeptStretches = 8;
  struct Stretch {
    std::uint64_t start;
    std::uint64_t end;
    int linesBefore;
  };

  void findStretches();
  void findFacts(const LayoutRequest& request, const std::string& historyPath,
                 platform::Clock& clock);
  std::vector<CallerRecord> readStretch(std::string_view bytes, int linesBefore, int* lines) const;
  void eachShownCall(const bulletin::LayoutCall& each);

  ViewSource& history_;
  bulletin::Layout layout_;
  std::string layoutPath_;
  int maxRows_;
  bulletin::LayoutFacts facts_;
  std::optional<LogStatistics> statistics_;
  std::vector<std::string> hidden_;
  std::vector<Stretch> stretches_;
  std::deque<std::vector<CallerRecord>> kept_;
};

// The entry of the request's publication list from the viewer's input at
// `inputPath` (the history for a layout and for json, the bulletin for
// "-"), byte for byte what a run publishes from the same files at the same
// moment, to `destination`. The list and the entry's layout are read
// before the input, and the calls today and the statistics before the
// history's lines are checked, as a run reads them.
void writeListEntry(const LayoutRequest& request, const std::string& inputPath,
                    platform::Clock& clock, bulletin::OutputDestination& destination);

// The input in a form a run publishes, in the same order: the bulletin, or
// with a layout the history through it (the request's hidden callers,
// rows, count and log as for the other outputs).
void writePublishedForm(const LayoutRequest& request, const std::string& inputPath,
                        const bulletin::WrittenForm& form, platform::Clock& clock,
                        bulletin::OutputDestination& destination);

// Every byte of the bulletin `input` to `feed`, a block at a time.
void readBulletinFile(ViewSource& input, const bulletin::BoardCodeFeed& feed);

}  // namespace talvenor::view
