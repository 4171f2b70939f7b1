#pragma once

// A sysop's own list of last callers: the history rendered through a layout
// file, into the board's codes, so that every output of the viewer takes the
// result as it takes a bulletin.
//
// A layout file holds three parts, each begun by a heading line of its own:
// "[before]" (written once, above the rows), "[row]" (once for each call,
// newest first; given twice, the first is for odd rows and the second for
// even ones) and "[after]" (once, below the rows). Text above the first
// heading, and every line that starts with "%%", is a comment. Every other
// line of a part is written as it stands, with a CR LF after it; colours and
// the clear screen are the board's codes ("@X1F", "@CLS@").
//
// A field is a name in braces, with a {fmt} format spec after a colon where
// the sysop wants a width, an alignment or a cut: "{name:<20.20}",
// "{minutes:>4}". "{{" and "}}" are braces. Widths count bytes, one column
// each, as the board shows them.
//
// A layout written in UTF-8 has each character made its code page 437 byte
// (the glyph's own, so "█" is 219 and "↔" is 29); a file that is not UTF-8
// is taken as code page 437 bytes already.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/caller_record.h"

namespace talvenor::view {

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
};

struct LayoutPiece {
  std::string text;  // the bytes written as they stand, when no field
  bool isField = false;
  LayoutField field = LayoutField::kName;
  std::string spec;    // the format spec as the layout gives it
  std::string format;  // the field's {fmt} format, made once
};

using LayoutPart = std::vector<LayoutPiece>;

struct Layout {
  // A layout file larger than this is refused: it is a screen or two of
  // text, never a data file.
  static constexpr std::size_t kMaxBytes = 64 * 1024;

  LayoutPart before;
  LayoutPart oddRow;
  LayoutPart evenRow;  // the odd row's pieces when only one row part is given
  LayoutPart after;
  bool showsCalls = false;  // whether any part shows the calls today

  // The layout in `bytes`; `fileName` names it in a failure, which says
  // where: "FILE line L column C: why".
  static Layout parse(std::string_view bytes, const std::string& fileName);
};

// What a layout is rendered from: the shown calls, newest first, and the
// facts of the moment of rendering.
struct LayoutFacts {
  std::vector<CallerRecord> rows;
  float callsToday = 0.0f;
  std::string renderDate;  // "MM-DD-YYYY"
  std::string renderTime;  // "HH:MM:SS"
};

// The layout's output in the board's codes. Caller text in it is shown,
// never obeyed, by the board's rule (board_codes::showCallerText): its
// control bytes and every "@" of it that starts a board code in the output
// as written become "?".
std::string renderLayout(const Layout& layout, const LayoutFacts& facts);

// The same output a part at a time, for rows that come one by one (the
// facts' own rows are not used). A board code never reaches past a line
// end, and each part ends with one: the rule is kept part by part.
class LayoutRenderer {
 public:
  LayoutRenderer(const Layout& layout, const LayoutFacts& facts);
  ~LayoutRenderer();
  LayoutRenderer(const LayoutRenderer&) = delete;
  LayoutRenderer& operator=(const LayoutRenderer&) = delete;

  // Each valid until the next call.
  std::string_view before();
  // The row numbered `row` (from 1), of the odd or the even row part.
  std::string_view row(const CallerRecord& record, int row);
  std::string_view after();

 private:
  const Layout& layout_;
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

}  // namespace talvenor::view
