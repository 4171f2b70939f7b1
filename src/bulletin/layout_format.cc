/*
 * Turns field values into text under the formats a layout gives. Board text is one byte to a
 * column, while fmt reads UTF-8, so high bytes are widened to code points before fmt sees them and
 * narrowed back afterwards. A simple text format can skip that round trip: it is parsed once into
 * fill, alignment, width and cut, then applied to the bytes directly. Dates and times become a
 * std::tm for "%" formats, and bars are drawn as board bytes straight away.
 */
#include "bulletin/layout_format.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "board/date_colour.h"

namespace talvenor::bulletin {

// Each byte from 0x80 up becomes the two-byte UTF-8 form of the code point with the same number,
// not of its glyph: 0xDB becomes 0xC3 0x9B. fmt then counts it as one character when it pads or
// cuts, and never splits it.
std::string asCodePoints(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

// The inverse of asCodePoints: 0xC3 0x9B gives 0xDB again. Only the leads 0xC2 and 0xC3 are taken,
// which cover code points 0x80 to 0xFF.
void appendAsBytes(std::string& out, std::string_view codePoints) {
  std::size_t ascii = 0;
  while (ascii < codePoints.size() && static_cast<unsigned char>(codePoints[ascii]) < 0x80) ++ascii;
  // The leading ASCII run is copied in one go; the loop handles what follows.
  out.append(codePoints.data(), ascii);
  for (std::size_t i = ascii; i < codePoints.size(); ++i) {
    const auto lead = static_cast<unsigned char>(codePoints[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
    } else if ((lead & 0xFE) == 0xC2 && i + 1 < codePoints.size()) {
      const auto next = static_cast<unsigned char>(codePoints[++i]);
      out += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
    } else {
      out += '?';  // never made by asCodePoints; kept one column all the same
    }
  }
}

// Gives the same characters as formatted, but appends them to the caller's buffer and uses
// `scratch` only for text with a high byte. The output is still code points, so it needs
// appendAsBytes before it is board text. A format that does not suit the kind makes fmt throw.
void formatInto(fmt::memory_buffer& out, std::string& scratch, const std::string& format,
                FieldKind kind, const FieldValue& value) {
  switch (kind) {
    case FieldKind::kText: {
      // ASCII text is its own code points.
      std::string_view text = value.text;
      bool ascii = true;
      for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (!ascii) {
        scratch = asCodePoints(text);
        text = scratch;
      }
      fmt::format_to(fmt::appender(out), fmt::runtime(format), text);
      return;
    }
    case FieldKind::kNumber:
      fmt::format_to(fmt::appender(out), fmt::runtime(format), value.number);
      return;
    case FieldKind::kWhole:
      fmt::format_to(fmt::appender(out), fmt::runtime(format), value.whole);
      return;
    case FieldKind::kFigure:
      fmt::format_to(fmt::appender(out), fmt::runtime(format), value.figure);
      return;
    // A bar is not made by fmt but by barOf, so nothing is written here.
    case FieldKind::kBar: return;
  }
}

std::string formatted(const std::string& format, FieldKind kind, const FieldValue& value) {
  switch (kind) {
    case FieldKind::kText: return fmt::format(fmt::runtime(format), asCodePoints(value.text));
    case FieldKind::kNumber: return fmt::format(fmt::runtime(format), value.number);
    case FieldKind::kWhole: return fmt::format(fmt::runtime(format), value.whole);
    case FieldKind::kFigure: return fmt::format(fmt::runtime(format), value.figure);
    case FieldKind::kBar: return {};
  }
  return {};
}

// Accepts only an optional fill and alignment, a width, a cut and a final "s", in that order:
// "*^10.8" gives fill "*", centred, width 10, cut 8. No value means that the format is not this
// simple, not that fmt would refuse it.
std::optional<PlainTextFormat> plainTextFormat(std::string_view fieldFormat) {
  PlainTextFormat plain;
  const auto isAlign = [](char c) { return c == '<' || c == '>' || c == '^'; };
  std::size_t at = 0;
  // The second character is tested first, because an alignment sign may itself be the fill: in
  // "<>5" the "<" fills and the ">" aligns.
  if (fieldFormat.size() >= 2 && isAlign(fieldFormat[1])) {
    const auto fill = static_cast<unsigned char>(fieldFormat[0]);
    if (fill < 0x20 || fill >= 0x7F || fill == '{' || fill == '}') return std::nullopt;
    plain.fill = fieldFormat[0];
    plain.align = fieldFormat[1];
    at = 2;
  } else if (!fieldFormat.empty() && isAlign(fieldFormat[0])) {
    plain.align = fieldFormat[0];
    at = 1;
  }
  const auto number = [&](std::size_t& value) {
    const std::size_t first = at;
    if (at < fieldFormat.size() && fieldFormat[at] == '0') return false;  // a flag, not a width
    value = 0;
    // Six digits at most keep the value from overflowing; a seventh stays unread and fails the
    // final length test.
    while (at < fieldFormat.size() && fieldFormat[at] >= '0' && fieldFormat[at] <= '9' &&
           at - first < 6) {
      value = value * 10 + static_cast<std::size_t>(fieldFormat[at++] - '0');
    }
    return at > first;
  };
  if (at < fieldFormat.size() && fieldFormat[at] >= '1' && fieldFormat[at] <= '9' &&
      !number(plain.width)) {
    return std::nullopt;
  }
  if (at < fieldFormat.size() && fieldFormat[at] == '.') {
    ++at;
    // A cut of zero is valid and shows no text. In ".05" the 5 is left over, so the format is
    // refused.
    if (at < fieldFormat.size() && fieldFormat[at] == '0') {
      plain.cut = 0;
      ++at;
    } else if (!number(plain.cut)) {
      return std::nullopt;
    }
  }
  if (at < fieldFormat.size() && fieldFormat[at] == 's') ++at;
  if (at != fieldFormat.size()) return std::nullopt;
  return plain;
}

// Cuts before it pads, so the width applies to what remains. "abcdef" centred with width 9 and cut
// 4 becomes "abcd" with padding 5: 2 on the left and 3 on the right.
void appendPlainText(std::string& out, const PlainTextFormat& fieldFormat, std::string_view text) {
  text = text.substr(0, std::min(text.size(), fieldFormat.cut));
  const std::size_t padding = fieldFormat.width > text.size() ? fieldFormat.width - text.size() : 0;
  const std::size_t left = fieldFormat.align == '>'   ? padding
                           : fieldFormat.align == '^' ? padding / 2
                                                      : 0;
  out.append(left, fieldFormat.fill);
  out += text;
  out.append(padding - left, fieldFormat.fill);
}

namespace {

// A date or a time of the log or of the clock, for a "%" format: nothing
// when the text is none.
std::optional<std::tm> momentOf(Moment moment, std::string_view text) {
  std::tm tm{};
  if (moment == Moment::kDate) {
    // Ten characters mean a four-digit year; any other length is read as the log's short date.
    std::optional<long> day = text.size() == 10 ? dayOfRunDate(text) : dayOfLogDate(text);
    if (!day) return std::nullopt;
    // The civil date back from the day number, through the log's form.
    const std::string date = logDateOfDay(*day);
    tm.tm_mon = (date[0] - '0') * 10 + (date[1] - '0') - 1;
    tm.tm_mday = (date[3] - '0') * 10 + (date[4] - '0');
    const int yy = (date[6] - '0') * 10 + (date[7] - '0');
    // tm_year counts from 1900. Two-digit years 80 to 99 are 1980 to 1999 and 00 to 79 are 2000 to
    // 2079, so 24 gives 124; a four-digit year is taken from the text itself.
    tm.tm_year = text.size() == 10 ? std::stoi(std::string(text.substr(6, 4))) - 1900
                                   : (yy >= 80 ? yy : yy + 100);
    // Adding 11 keeps the sum positive for days before 1970, whose remainder is negative, and puts
    // day 0 on 4, Thursday with Sunday as 0. Day -1 gives 10 % 7 = 3, Wednesday.
    tm.tm_wday = static_cast<int>(((*day % 7) + 11) % 7);  // 1 January 1970 was a Thursday
    const std::optional<long> newYear = dayOfRunDate(fmt::format("01-01-{:04}", tm.tm_year + 1900));
    // Days since 1 January, counted from zero: 1 February gives 31.
    if (newYear) tm.tm_yday = static_cast<int>(*day - *newYear);
    return tm;
  }
  if (text.size() != 5 && text.size() != 8) return std::nullopt;
  if (!hourOfLogTime(text.substr(0, 5))) return std::nullopt;
  tm.tm_hour = (text[0] - '0') * 10 + (text[1] - '0');
  tm.tm_min = (text[3] - '0') * 10 + (text[4] - '0');
  if (text.size() == 8) {
    // Checks the seconds, which the test of the first five characters does not reach; only 00 to
    // 59 pass.
    if (text[5] != ':' || text[6] < '0' || text[6] > '5' || text[7] < '0' || text[7] > '9') {
      return std::nullopt;
    }
    tm.tm_sec = (text[6] - '0') * 10 + (text[7] - '0');
  }
  return tm;
}

}  // namespace

// Text that is no valid date or time comes back unformatted, so the field still shows what the
// record holds. Either way the result is code points.
std::string formattedMoment(const std::string& format, Moment moment, std::string_view text) {
  const std::optional<std::tm> tm = momentOf(moment, text);
  if (!tm) return asCodePoints(text);
  return fmt::format(fmt::runtime(format), *tm);
}

// Draws in half columns, rounded to the nearest: value 1 of most 4 in width 10 gives 5 halves, so
// two full blocks, one half block and 7 spaces. The result is already board bytes; appendAsBytes
// would turn its blocks into "?".
std::string barOf(double value, double most, std::size_t width) {
  std::string bar;
  const double halves = most > 0 ? std::floor(value / most * double(width) * 2 + 0.5) : 0;
  // The clamp keeps a value above `most` within the width, so the subtraction that pads the bar
  // cannot wrap below zero.
  const auto h = static_cast<std::size_t>(std::clamp(halves, 0.0, double(width) * 2));
  bar.append(h / 2, '\xDB');
  if (h % 2 == 1) bar += '\xDD';
  bar.append(width - bar.size(), ' ');
  return bar;
}

// Widened like the text, because a fill above 0x7F must reach fmt as one valid character. "<20"
// becomes "{:<20}", and an empty format "{:}".
std::string formatOf(std::string_view fieldFormat) {
  return "{:" + asCodePoints(fieldFormat) + "}";
}

}  // namespace talvenor::bulletin
