#pragma once

// A sysop's own list of last callers: the history rendered through a layout
// file, into the board's codes, so that every output of the viewer takes the
// result as it takes a bulletin.
//
// A layout file holds parts, each begun by a heading line of its own, in
// any letter case: "[before]" (written once, above the rest), then lists
// and text in the order given, then "[after]" (once, below). A list is the
// history's calls ("[row]", once for each call, newest first; given twice,
// the first is for odd rows and the second for even ones; "[row abnormal]"
// and "[row first]" for a call that ended abnormally and a caller's first
// call in the log; "[row node=N today]" only some calls) or a list of the
// caller log's statistics ("[top FIGURE PERIOD N]", "[nodes PERIOD]",
// "[hours PERIOD]", "[days N]"); "[text]" is written once. Text above the
// first heading, and every line that starts with "%%", is a comment. Every
// other line of a part is written as it stands, with a CR LF after it;
// colours and the clear screen are the board's codes ("@X1F", "@CLS@").
// Every line must fit the layout's width ("[width N]" above "[before]",
// 80 when none is given).
//
// A field is a name in braces, with a {fmt} format after a colon where
// the sysop wants a width, an alignment or a cut: "{name:<20.20}",
// "{minutes:>4}". "{{" and "}}" are braces. Widths count bytes, one column
// each, as the board shows them.
//
// A layout written in UTF-8 has each character made its code page 437 byte
// (the glyph's own, so "█" is 219 and "↔" is 29); a file that is not UTF-8
// is taken as code page 437 bytes already.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_codes.h"
#include "board/caller_record.h"
#include "board/log_statistics.h"

namespace talvenor::bulletin {

// What a layout field shows.
enum class LayoutField {
  kName,
  kSpeed,
  kNode,
  kDate,
  kMinutes,
  kStatus,
  kUploads,
  kDownloads,
  kMessages,
  kCity,
  kTime,
  kRow,
  kDateColour,
  kCalls,
  kRenderDate,
  kRenderTime,
  // The log's statistics.
  kCallsYesterday,
  kCallsWeek,
  kCallsMonth,
  kCallsTotal,
  kCallersTotal,
  kFirstCallDate,
  kFirstCallTime,
  kFirstCallName,
  // A line of a statistics list.
  kFirstDate,
  kFirstTime,
  kHour,
  kDay,
  kBar,
};

struct LayoutPiece {
  std::string text;  // the bytes written as they stand, when no field
  bool isField = false;
  LayoutField field = LayoutField::kName;
  std::string fieldFormat;  // the format as the layout gives it
  std::string format;       // the field's {fmt} format, made once
  bool asDate = false;      // a date or a time field with a "%" format
};

using LayoutPart = std::vector<LayoutPiece>;

// What a list part repeats its lines for.
enum class ListKind {
  kRows,   // the history's calls, newest first ("[row]")
  kTop,    // the callers with the most of a figure ("[top calls week 10]")
  kNodes,  // every node ("[nodes today]")
  kHours,  // the 24 hours of the day ("[hours today]")
  kDays,   // the last days, oldest first ("[days 14]")
  kText,   // no list: its lines once ("[text]")
};

struct LayoutList {
  ListKind kind = ListKind::kRows;
  LayoutPart oddRow;
  LayoutPart evenRow;  // the odd row's pieces when only one row part is given
  int rowParts = 0;
  // A history row's part for a call that ended abnormally, and for a
  // caller's first call in the log, in place of the odd or even one; the
  // first call's part wins.
  std::optional<LayoutPart> abnormalRow;
  std::optional<LayoutPart> firstCallRow;
  // History rows: only those of a node, only today's.
  std::optional<std::string> node;
  bool todayOnly = false;
  // Statistics lists: what they count, over which period, how many lines.
  StatFigure figure = StatFigure::kCalls;
  StatPeriod period = StatPeriod::kAll;
  std::size_t count = 0;
  bool withExcluded = false;  // a top list with the never-listed callers
  std::string heading;        // as the layout writes it, for a message
};

// A byte of the layout's own text, with its place, for the outputs that
// cannot show every byte.
struct LayoutByte {
  unsigned char byte;
  int line;
  std::size_t column;
};

struct Layout {
  // A layout file larger than this is refused: it is a screen or two of
  // text, never a data file.
  static constexpr std::size_t kMaxBytes = 64 * 1024;
  // The screen's width unless the layout states its own ("[width 132]").
  static constexpr std::size_t kDefaultWidth = 80;

  LayoutPart before;
  // The lists and text parts between [before] and [after], in order.
  std::vector<LayoutList> lists;
  LayoutPart after;
  std::size_t width = kDefaultWidth;
  bool showsCalls = false;       // whether any part shows the calls today
  bool needsStatistics = false;  // whether any part shows the log's statistics
  // The control bytes (0 to 31, 127) of the layout's own text.
  std::vector<LayoutByte> controlBytes;

  // The layout in `bytes`; `fileName` names it in a failure, which says
  // where: "FILE line L column C: why".
  static Layout parse(std::string_view bytes, const std::string& fileName);

  // Refuses the layout for an output that shows only the bytes for which
  // `shows` is true: the first other byte of its own text is a failure
  // naming its line and column.
  void refuseBytesNotShown(bool (*shows)(unsigned char), const std::string& fileName,
                           std::string_view formName) const;
};

// What a layout is rendered from: the shown calls, newest first, and the
// facts of the moment of rendering.
struct LayoutFacts {
  std::vector<CallerRecord> rows;
  float callsToday = 0.0f;
  std::string renderDate;  // "MM-DD-YYYY"
  std::string renderTime;  // "HH:MM:SS"
  // The caller log's statistics; a layout that shows them needs them.
  const LogStatistics* statistics = nullptr;
};

// The layout's output in the board's codes. Every field of a record in it
// is shown, never obeyed, by the board's rule (board_codes::showCallerText,
// every family of codes), checked on the whole output: its control bytes
// and C1 pairs become "?", and no board code of the output (@X.., @word@,
// a pipe code, a Ctrl-A code) holds a byte of it, whatever field or text of
// the layout stands beside it. Names in the statistics are caller text too.
// With `recordSpans`, also where the output holds the records' bytes.
std::string renderLayout(const Layout& layout, const LayoutFacts& facts,
                         std::vector<board_codes::CallerSpan>* recordSpans = nullptr);

// The calls a layout's rows show, newest first, given as often as a list
// of rows asks: `each` of every call until it returns false.
using LayoutCall = std::function<bool(const CallerRecord& call)>;
using LayoutRows = std::function<void(const LayoutCall& each)>;

// The same output a part at a time to `out`, the rows from `rows` (not
// the facts' own), so that no output of a layout is held whole. A board
// code never reaches past a line end, and every part ends with one: the
// rule on caller text is kept part by part.
void renderLayout(const Layout& layout, const LayoutFacts& facts, const LayoutRows& rows,
                  const std::function<void(std::string_view)>& out,
                  std::vector<board_codes::CallerSpan>* recordSpans = nullptr);

}  // namespace talvenor::bulletin
