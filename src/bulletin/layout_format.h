#pragma once

// A field's value made text by its format, as the layout's rendering
// writes it and its reading measures it. {fmt} reads its texts as UTF-8 and
// counts widths in code points, while a layout and a record are code page
// 437 bytes, one column each: each byte above 127 goes through {fmt} as the
// code point of the same number, and comes back as that byte.

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bulletin/layout_fields.h"

namespace talvenor::bulletin {

// The code points of code page 437 bytes, for {fmt}.
std::string asCodePoints(std::string_view bytes);
// Appends the bytes of code points that asCodePoints made.
void appendAsBytes(std::string& out, std::string_view codePoints);

// A field's {fmt} format from what a layout writes after its colon: "{:<20.20}".
std::string formatOf(std::string_view fieldFormat);

// The value a field shows, of whichever kind it is.
struct FieldValue {
  std::string_view text;
  float number = 0.0f;
  int whole = 0;
  double figure = 0.0;
};

// The value through `format` as a field of `kind` shows it, in code
// points.
std::string formatted(const std::string& format, FieldKind kind, const FieldValue& value);
// The same into `out`, with `scratch` for the code points of a text.
void formatInto(fmt::memory_buffer& out, std::string& scratch, const std::string& format,
                FieldKind kind, const FieldValue& value);

// A text field's format that a plain fill does as {fmt} would: a fill of one
// ASCII byte, an alignment, a width and a cut, each byte one column (as
// every code point below U+0100 is to {fmt}). Read once for each field.
struct PlainTextFormat {
  char fill = ' ';
  char align = '<';  // strings are to the left unless told
  std::size_t width = 0;
  std::size_t cut = std::string_view::npos;
};

std::optional<PlainTextFormat> plainTextFormat(std::string_view fieldFormat);
// Appends `text` as the plain format lays it out.
void appendPlainText(std::string& out, const PlainTextFormat& fieldFormat, std::string_view text);

// A date or time through its "%" format, in code points; a text that is
// none stands as it is.
std::string formattedMoment(const std::string& format, Moment moment, std::string_view text);

// A bar of `width` columns, full for `value` at `most`: whole blocks, a
// half block for a half or more left over, spaces to the width.
std::string barOf(double value, double most, std::size_t width);

}  // namespace talvenor::bulletin
