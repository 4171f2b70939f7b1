/*
 * Holds the one constant table that describes the fields a layout may name, and answers from it in
 * both directions: by the name written in a layout and by the enumerator a piece carries. Each
 * lookup walks the table from the top, and what it hands out points into the table, so it stays
 * valid as long as the program runs. Apart from the table, one function measures text a byte at a
 * time; its caller keeps the countdown between calls and starts it at zero.
 */
#include "bulletin/layout_fields.h"

#include <array>

#include "board/board_codes.h"

namespace talvenor::bulletin {
namespace {

// The size must equal the number of rows: a row too many does not compile, but one too few leaves
// a blank entry whose empty name a lookup of "" would find. A row that leaves out the last value
// has Moment::kNone. The two flags are independent: first_call_name is both caller text and a
// statistic.
constexpr std::array<FieldName, 29> kFields = {{
    {"name", LayoutField::kName, FieldKind::kText, kRowPart | kTopPart, true, false},
    {"speed", LayoutField::kSpeed, FieldKind::kText, kRowPart, true, false},
    {"node", LayoutField::kNode, FieldKind::kText, kRowPart | kNodesPart, true, false},
    {"date", LayoutField::kDate, FieldKind::kText, kRowPart, true, false, Moment::kDate},
    {"minutes", LayoutField::kMinutes, FieldKind::kNumber, kRowPart | kLists, true, false},
    {"status", LayoutField::kStatus, FieldKind::kText, kRowPart, true, false},
    {"uploads", LayoutField::kUploads, FieldKind::kNumber, kRowPart | kLists, true, false},
    {"downloads", LayoutField::kDownloads, FieldKind::kNumber, kRowPart | kLists, true, false},
    {"messages", LayoutField::kMessages, FieldKind::kNumber, kRowPart | kLists, true, false},
    {"city", LayoutField::kCity, FieldKind::kText, kRowPart, true, false},
    {"time", LayoutField::kTime, FieldKind::kText, kRowPart, true, false, Moment::kTime},
    {"row", LayoutField::kRow, FieldKind::kWhole, kRowPart | kLists, false, false},
    {"date_colour", LayoutField::kDateColour, FieldKind::kText, kRowPart, false, false},
    {"calls", LayoutField::kCalls, FieldKind::kNumber, kEverywhere, false, false},
    {"render_date", LayoutField::kRenderDate, FieldKind::kText, kEverywhere, false, false,
     Moment::kDate},
    {"render_time", LayoutField::kRenderTime, FieldKind::kText, kEverywhere, false, false,
     Moment::kTime},
    {"calls_yesterday", LayoutField::kCallsYesterday, FieldKind::kFigure, kEverywhere, false, true},
    {"calls_week", LayoutField::kCallsWeek, FieldKind::kFigure, kEverywhere, false, true},
    {"calls_month", LayoutField::kCallsMonth, FieldKind::kFigure, kEverywhere, false, true},
    {"calls_total", LayoutField::kCallsTotal, FieldKind::kFigure, kEverywhere, false, true},
    {"callers_total", LayoutField::kCallersTotal, FieldKind::kFigure, kEverywhere, false, true},
    {"first_call_date", LayoutField::kFirstCallDate, FieldKind::kText, kEverywhere, true, true,
     Moment::kDate},
    {"first_call_time", LayoutField::kFirstCallTime, FieldKind::kText, kEverywhere, true, true,
     Moment::kTime},
    {"first_call_name", LayoutField::kFirstCallName, FieldKind::kText, kEverywhere, true, true},
    {"first_date", LayoutField::kFirstDate, FieldKind::kText, kRowPart | kTopPart, true, true,
     Moment::kDate},
    {"first_time", LayoutField::kFirstTime, FieldKind::kText, kRowPart | kTopPart, true, true,
     Moment::kTime},
    {"hour", LayoutField::kHour, FieldKind::kWhole, kHoursPart, false, true},
    {"day", LayoutField::kDay, FieldKind::kText, kDaysPart, false, true, Moment::kDate},
    {"bar", LayoutField::kBar, FieldKind::kBar, kLists, false, true},
}};

}  // namespace

const FieldName& fieldNamed(LayoutField field) {
  for (const FieldName& f : kFields) {
    if (f.field == field) return f;
  }
  // Reached only by an enumerator with no row in the table; the first row keeps the returned
  // reference valid.
  return kFields[0];
}

// The match is exact, letter case included, so "Name" finds nothing and gives nullptr.
const FieldName* fieldNamed(std::string_view name) {
  for (const FieldName& f : kFields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Joins the names with ", " in table order.
std::string knownFieldNames() {
  std::string names;
  for (const FieldName& f : kFields) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

// The columns the first byte of `rest` takes on the screen: none when it
// is part of a board code, which `codeBytes` counts down.
std::size_t screenColumns(std::string_view byte, std::size_t& codeBytes, std::string_view rest) {
  // Still inside a code begun by an earlier byte, so this byte is not examined, not even an "@"
  // that closes the code.
  if (codeBytes > 0) {
    --codeBytes;
    return 0;
  }
  if (byte.front() == '@' && board_codes::startsBoardCode(rest, 0)) {
    // Counts the bytes still to come after this "@". "@X1F" leaves 3; in "@CLS@" the closing "@"
    // is at index 4, which leaves C, L, S and that "@".
    codeBytes = board_codes::colourCodeAt(rest, 0, board_codes::ColourLetter::kEitherCase)
                    ? 3
                    : rest.find('@', 1);
    return 0;
  }
  return 1;
}

}  // namespace talvenor::bulletin
