#pragma once

// The fields a layout may name (what each shows, of which kind, in which
// parts it has a value) and the columns the layout's own text takes: what
// the reading of a layout and its rendering share.

#include <cstddef>
#include <string>
#include <string_view>

#include "bulletin/layout.h"

namespace talvenor::bulletin {

enum class FieldKind { kText, kNumber, kWhole, kFigure, kBar };

// Where a field has a value: bits of the parts.
enum Where : unsigned {
  kPlain = 1,  // [before], [text], [after]
  kRowPart = 2,
  kTopPart = 4,
  kNodesPart = 8,
  kHoursPart = 16,
  kDaysPart = 32,
  kLists = kTopPart | kNodesPart | kHoursPart | kDaysPart,
  kEverywhere = kPlain | kRowPart | kLists,
};

struct FieldName {
  std::string_view name;
  LayoutField field;
  FieldKind kind;
  unsigned where;
  bool fromCaller;  // text a caller typed or a number of the call's record
  bool statistics;  // a figure of the caller log's statistics
  // A date ("MM-DD-YY" or "MM-DD-YYYY") or a time ("HH:MM" or "HH:MM:SS"),
  // which a format starting with "%" writes another way.
  enum class Moment { kNone, kDate, kTime } moment = Moment::kNone;
};

using Moment = FieldName::Moment;

// The field that shows `field`.
const FieldName& fieldNamed(LayoutField field);
// The field a layout writes as `name`, or none.
const FieldName* fieldNamed(std::string_view name);
// Every field's name, for the message of one a layout does not know.
std::string knownFieldNames();

// The columns the first byte of `rest` takes on the screen: none when it
// is part of a board code, which `codeBytes` counts down.
std::size_t screenColumns(std::string_view byte, std::size_t& codeBytes, std::string_view rest);

}  // namespace talvenor::bulletin
