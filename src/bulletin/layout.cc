#include "bulletin/layout.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <utility>

#include "board/board_codes.h"
#include "board/date_colour.h"
#include "platform/run_failure.h"
#include "textio/cp437.h"
#include "textio/utf8.h"

namespace talvenor::bulletin {
namespace {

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

const FieldName& fieldName(LayoutField field) {
  for (const FieldName& f : kFields) {
    if (f.field == field) return f;
  }
  return kFields[0];
}

std::string knownFieldNames() {
  std::string names;
  for (const FieldName& f : kFields) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

// {fmt} reads its texts as UTF-8 and counts widths in code points, while a
// layout and a record are code page 437 bytes, one column each. Each byte
// above 127 goes through {fmt} as the code point of the same number, and
// comes back as that byte.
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

void appendAsBytes(std::string& out, std::string_view codePoints) {
  std::size_t ascii = 0;
  while (ascii < codePoints.size() && static_cast<unsigned char>(codePoints[ascii]) < 0x80) ++ascii;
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

// The value a field shows, of whichever kind it is.
struct FieldValue {
  std::string_view text;
  float number = 0.0f;
  int whole = 0;
  double figure = 0.0;
};

// The same into `out`, with `scratch` for the code points of a text.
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

// A text field's spec that a plain fill does as {fmt} would: a fill of one
// ASCII byte, an alignment, a width and a cut, each byte one column (as
// every code point below U+0100 is to {fmt}). Read once for each field.
struct PlainTextSpec {
  char fill = ' ';
  char align = '<';  // strings are to the left unless told
  std::size_t width = 0;
  std::size_t cut = std::string_view::npos;
};

std::optional<PlainTextSpec> plainTextSpec(std::string_view spec) {
  PlainTextSpec plain;
  const auto isAlign = [](char c) { return c == '<' || c == '>' || c == '^'; };
  std::size_t at = 0;
  if (spec.size() >= 2 && isAlign(spec[1])) {
    const auto fill = static_cast<unsigned char>(spec[0]);
    if (fill < 0x20 || fill >= 0x7F || fill == '{' || fill == '}') return std::nullopt;
    plain.fill = spec[0];
    plain.align = spec[1];
    at = 2;
  } else if (!spec.empty() && isAlign(spec[0])) {
    plain.align = spec[0];
    at = 1;
  }
  const auto number = [&](std::size_t& value) {
    const std::size_t first = at;
    if (at < spec.size() && spec[at] == '0') return false;  // a flag, not a width
    value = 0;
    while (at < spec.size() && spec[at] >= '0' && spec[at] <= '9' && at - first < 6) {
      value = value * 10 + static_cast<std::size_t>(spec[at++] - '0');
    }
    return at > first;
  };
  if (at < spec.size() && spec[at] >= '1' && spec[at] <= '9' && !number(plain.width)) {
    return std::nullopt;
  }
  if (at < spec.size() && spec[at] == '.') {
    ++at;
    if (at < spec.size() && spec[at] == '0') {
      plain.cut = 0;
      ++at;
    } else if (!number(plain.cut)) {
      return std::nullopt;
    }
  }
  if (at < spec.size() && spec[at] == 's') ++at;
  if (at != spec.size()) return std::nullopt;
  return plain;
}

void appendPlainText(std::string& out, const PlainTextSpec& spec, std::string_view text) {
  text = text.substr(0, std::min(text.size(), spec.cut));
  const std::size_t padding = spec.width > text.size() ? spec.width - text.size() : 0;
  const std::size_t left = spec.align == '>' ? padding : spec.align == '^' ? padding / 2 : 0;
  out.append(left, spec.fill);
  out += text;
  out.append(padding - left, spec.fill);
}

// A date or a time of the log or of the clock, for a "%" format: nothing
// when the text is none.
std::optional<std::tm> momentOf(Moment moment, std::string_view text) {
  std::tm tm{};
  if (moment == Moment::kDate) {
    std::optional<long> day = text.size() == 10 ? dayOfRunDate(text) : dayOfLogDate(text);
    if (!day) return std::nullopt;
    // The civil date back from the day number, through the log's form.
    const std::string date = logDateOfDay(*day);
    tm.tm_mon = (date[0] - '0') * 10 + (date[1] - '0') - 1;
    tm.tm_mday = (date[3] - '0') * 10 + (date[4] - '0');
    const int yy = (date[6] - '0') * 10 + (date[7] - '0');
    tm.tm_year = text.size() == 10 ? std::stoi(std::string(text.substr(6, 4))) - 1900
                                   : (yy >= 80 ? yy : yy + 100);
    tm.tm_wday = static_cast<int>(((*day % 7) + 11) % 7);  // 1 January 1970 was a Thursday
    const std::optional<long> newYear = dayOfRunDate(fmt::format("01-01-{:04}", tm.tm_year + 1900));
    if (newYear) tm.tm_yday = static_cast<int>(*day - *newYear);
    return tm;
  }
  if (text.size() != 5 && text.size() != 8) return std::nullopt;
  if (!hourOfLogTime(text.substr(0, 5))) return std::nullopt;
  tm.tm_hour = (text[0] - '0') * 10 + (text[1] - '0');
  tm.tm_min = (text[3] - '0') * 10 + (text[4] - '0');
  if (text.size() == 8) {
    if (text[5] != ':' || text[6] < '0' || text[6] > '5' || text[7] < '0' || text[7] > '9') {
      return std::nullopt;
    }
    tm.tm_sec = (text[6] - '0') * 10 + (text[7] - '0');
  }
  return tm;
}

// A date or time through its "%" format; a text that is none stands as it
// is.
std::string formattedMoment(const std::string& format, Moment moment, std::string_view text) {
  const std::optional<std::tm> tm = momentOf(moment, text);
  if (!tm) return asCodePoints(text);
  return fmt::format(fmt::runtime(format), *tm);
}

// A bar of `width` columns, full for `value` at `most`: whole blocks, a
// half block for a half or more left over, spaces to the width.
std::string barOf(double value, double most, std::size_t width) {
  std::string bar;
  const double halves = most > 0 ? std::floor(value / most * double(width) * 2 + 0.5) : 0;
  const auto h = static_cast<std::size_t>(std::clamp(halves, 0.0, double(width) * 2));
  bar.append(h / 2, '\xDB');
  if (h % 2 == 1) bar += '\xDD';
  bar.append(width - bar.size(), ' ');
  return bar;
}

std::string formatOf(std::string_view spec) { return "{:" + asCodePoints(spec) + "}"; }

constexpr std::size_t kMaxFieldWidth = 1000;

// The parts a heading may name, for the message of one it does not know.
constexpr const char* kPartNames =
    "[before], [row], [text], [top], [nodes], [hours], [days], [after], and [width N] above "
    "them";

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

bool isPartName(std::string_view word) {
  static constexpr std::string_view kNames[] = {"before", "row",  "text",  "top",  "nodes",
                                                "hours",  "days", "after", "width"};
  const std::string lower = lowerCase(word);
  for (const std::string_view name : kNames) {
    if (lower == name) return true;
  }
  return false;
}

std::optional<StatPeriod> periodNamed(std::string_view word) {
  const std::string w = lowerCase(word);
  if (w == "today") return StatPeriod::kToday;
  if (w == "yesterday") return StatPeriod::kYesterday;
  if (w == "week") return StatPeriod::kWeek;
  if (w == "month") return StatPeriod::kMonth;
  if (w == "all") return StatPeriod::kAll;
  return std::nullopt;
}

std::optional<StatFigure> figureNamed(std::string_view word) {
  const std::string w = lowerCase(word);
  if (w == "calls") return StatFigure::kCalls;
  if (w == "minutes") return StatFigure::kMinutes;
  if (w == "uploads") return StatFigure::kUploads;
  if (w == "downloads") return StatFigure::kDownloads;
  if (w == "messages") return StatFigure::kMessages;
  return std::nullopt;
}

std::optional<std::size_t> countNamed(std::string_view word, std::size_t most) {
  if (word.empty() || word.size() > 4) return std::nullopt;
  std::size_t n = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n < 1 || n > most) return std::nullopt;
  return n;
}

unsigned whereOf(ListKind kind) {
  switch (kind) {
    case ListKind::kRows: return kRowPart;
    case ListKind::kTop: return kTopPart;
    case ListKind::kNodes: return kNodesPart;
    case ListKind::kHours: return kHoursPart;
    case ListKind::kDays: return kDaysPart;
    case ListKind::kText: return kPlain;
  }
  return kPlain;
}

// The columns the first byte of `rest` takes on the screen: none when it
// is part of a board code, which `codeBytes` counts down.
std::size_t screenColumns(std::string_view byte, std::size_t& codeBytes, std::string_view rest) {
  if (codeBytes > 0) {
    --codeBytes;
    return 0;
  }
  if (byte.front() == '@' && board_codes::startsBoardCode(rest, 0)) {
    codeBytes = board_codes::colourCodeAt(rest, 0, board_codes::ColourLetter::kEitherCase)
                    ? 3
                    : rest.find('@', 1);
    return 0;
  }
  return 1;
}

class LayoutReader {
 public:
  LayoutReader(std::string_view bytes, const std::string& fileName)
      : bytes_(bytes), fileName_(fileName) {}

  Layout read() {
    if (bytes_.size() > Layout::kMaxBytes) {
      const auto [line, column] = placeOf(Layout::kMaxBytes);
      fail(
          line, column,
          "the layout is over " + std::to_string(Layout::kMaxBytes) + " bytes, the most it may be");
    }
    // A layout in UTF-8 (as a modern editor writes it) becomes the board's
    // bytes, one character for one byte, so its columns stay; any other
    // file is taken as code page 437 bytes already.
    if (bytes_.starts_with("\xEF\xBB\xBF")) bytes_.remove_prefix(3);
    if (text::isUtf8(bytes_)) {
      board_ = toCp437();
      bytes_ = board_;
    }
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < bytes_.size()) {
      std::size_t end = bytes_.find('\n', start);
      const std::size_t next = end == std::string_view::npos ? bytes_.size() : end + 1;
      if (end == std::string_view::npos) end = bytes_.size();
      if (end > start && bytes_[end - 1] == '\r') --end;
      readLine(bytes_.substr(start, end - start), ++lineNumber);
      start = next;
    }
    const int endLine = lineNumber + 1;
    if (!seenBefore_) fail(endLine, 1, "the layout has no [before] part");
    if (layout_.lists.empty()) fail(endLine, 1, "the layout has no [row] part");
    if (!seenAfter_) fail(endLine, 1, "the layout has no [after] part");
    for (LayoutList& list : layout_.lists) {
      if (list.rowParts == 1) list.evenRow = list.oddRow;
    }
    return std::move(layout_);
  }

 private:
  [[noreturn]] void fail(int line, std::size_t column, const std::string& why) const {
    throw RunFailure(linePlace(fileName_, line) + " column " + std::to_string(column), why);
  }

  std::string toCp437() const {
    std::string board;
    board.reserve(bytes_.size());
    int line = 1;
    std::size_t column = 1;
    for (std::size_t at = 0; at < bytes_.size();) {
      const text::Utf8Char character = *text::utf8CharAt(bytes_, at);
      at += character.length;
      const char32_t c = character.code;
      const std::optional<unsigned char> byte = cp437ByteOfGlyph(c);
      if (!byte) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string name = "U+";
        for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
          name += kHex[(c >> shift) & 0xF];
        fail(line, column, "the character " + name + " has no glyph in code page 437");
      }
      board += static_cast<char>(*byte);
      if (c == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return board;
  }

  std::pair<int, std::size_t> placeOf(std::size_t offset) const {
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (bytes_[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    return {line, offset - lineStart + 1};
  }

  static std::string_view withoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
  }

  // A heading is a line of its own in brackets: "[" and lower-case letters
  // and "]" as ever, or one that begins with a part's name in any letter
  // case ("[Row]", "[TOP calls week 10]"). Any other bracketed line, such
  // as "[Press a key]", is text.
  static bool looksLikeHeading(std::string_view line) {
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
    const std::string_view inside = line.substr(1, line.size() - 2);
    const std::vector<std::string_view> words = wordsOf(inside);
    if (!words.empty() && isPartName(words.front())) return true;
    for (const char c : inside) {
      if (c < 'a' || c > 'z') return false;
    }
    return true;
  }

  void readLine(std::string_view line, int lineNumber) {
    const std::string_view heading = withoutTrailingBlanks(line);
    if (looksLikeHeading(heading)) {
      startPart(heading, lineNumber);
      return;
    }
    if (part_ == nullptr || line.starts_with("%%")) return;  // a comment
    lineNumber_ = lineNumber;
    lineColumns_ = 0;
    codeBytes_ = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if (byte < 32 || byte == 127) layout_.controlBytes.push_back({byte, lineNumber, i + 1});
    }
    readPieces(line, lineNumber);
    addText("\r\n");
  }

  // The line so far takes `columns` more, from the layout's column
  // `column`: over the layout's width, it would wrap on the caller's
  // screen.
  void takeColumns(std::size_t columns, std::size_t column, std::string_view what) {
    lineColumns_ += columns;
    if (lineColumns_ > layout_.width) {
      fail(lineNumber_, column,
           std::string(what) + " takes the line past the layout's width of " +
               std::to_string(layout_.width) + " columns (state another with [width N] above " +
               "[before])");
    }
  }

  void takeText(std::string_view text, std::size_t column) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (screenColumns(text.substr(i, 1), codeBytes_, text.substr(i)) > 0) {
        takeColumns(1, column + i, "the text");
      }
    }
  }

  LayoutList& newList(ListKind kind, std::string_view heading) {
    layout_.lists.emplace_back();
    LayoutList& list = layout_.lists.back();
    list.kind = kind;
    list.heading = heading;
    return list;
  }

  void startPart(std::string_view heading, int lineNumber) {
    const std::string_view inside = heading.substr(1, heading.size() - 2);
    const std::vector<std::string_view> words = wordsOf(inside);
    const std::string name = words.empty() ? std::string() : lowerCase(words.front());
    const std::vector<std::string_view> args(words.empty() ? words.end() : words.begin() + 1,
                                             words.end());
    const auto noArgs = [&] {
      if (!args.empty()) {
        fail(lineNumber, 1,
             "[" + name + "] takes nothing after its name (not " + std::string(args.front()) + ")");
      }
    };
    const auto inTheMiddle = [&] {
      if (!seenBefore_) fail(lineNumber, 1, "[" + name + "] comes after the [before] part");
      if (seenAfter_) fail(lineNumber, 1, "[" + name + "] comes before the [after] part");
    };
    if (name == "width") {
      if (seenBefore_) fail(lineNumber, 1, "[width N] comes above the [before] part");
      const std::optional<std::size_t> width =
          args.size() == 1 ? countNamed(args[0], kMaxFieldWidth) : std::nullopt;
      if (!width) fail(lineNumber, 1, "[width N] takes a width of 1 to 1000 columns");
      layout_.width = *width;
      return;
    }
    if (name == "before") {
      noArgs();
      if (seenBefore_ || !layout_.lists.empty() || seenAfter_) {
        fail(lineNumber, 1, "[before] comes once, first of the parts");
      }
      seenBefore_ = true;
      where_ = kPlain;
      part_ = &layout_.before;
    } else if (name == "row") {
      inTheMiddle();
      startRowPart(args, heading, lineNumber);
    } else if (name == "text") {
      inTheMiddle();
      noArgs();
      LayoutList& list = newList(ListKind::kText, heading);
      where_ = kPlain;
      part_ = &list.oddRow;
    } else if (name == "top" || name == "nodes" || name == "hours" || name == "days") {
      inTheMiddle();
      startStatisticsPart(name, args, heading, lineNumber);
    } else if (name == "after") {
      noArgs();
      if (layout_.lists.empty()) fail(lineNumber, 1, "[after] comes after a [row] part");
      if (seenAfter_) fail(lineNumber, 1, "[after] comes once, last of the parts");
      seenAfter_ = true;
      where_ = kPlain;
      part_ = &layout_.after;
    } else {
      fail(lineNumber, 1,
           "unknown part " + std::string(heading) + " (the parts are " + kPartNames + ")");
    }
  }

  // "[row]", with what it is for: "abnormal" or "first" (the part for such
  // calls), and which calls the list shows: "node=N", "today".
  void startRowPart(const std::vector<std::string_view>& args, std::string_view heading,
                    int lineNumber) {
    std::optional<std::string> node;
    bool today = false, abnormal = false, first = false;
    for (const std::string_view arg : args) {
      const std::string a = lowerCase(arg);
      if (a == "today") {
        today = true;
      } else if (a == "abnormal") {
        abnormal = true;
      } else if (a == "first") {
        first = true;
      } else if (a.starts_with("node=") && a.size() > 5) {
        node = std::string(arg.substr(5));
      } else {
        fail(lineNumber, 1,
             "[row] takes abnormal, first, today and node=N (not " + std::string(arg) + ")");
      }
    }
    if (abnormal && first) fail(lineNumber, 1, "a [row] part is for abnormal or for first calls");
    LayoutList* list = layout_.lists.empty() ? nullptr : &layout_.lists.back();
    // A [row] for other calls than the list before it starts a list of its
    // own.
    if (list == nullptr || list->kind != ListKind::kRows || list->node != node ||
        list->todayOnly != today) {
      list = &newList(ListKind::kRows, heading);
      list->node = node;
      list->todayOnly = today;
    }
    where_ = kRowPart;
    if (abnormal || first) {
      std::optional<LayoutPart>& part = abnormal ? list->abnormalRow : list->firstCallRow;
      if (part) fail(lineNumber, 1, std::string("a second ") + std::string(heading) + " part");
      part.emplace();
      part_ = &*part;
      if (first) layout_.needsStatistics = true;
      return;
    }
    if (list->rowParts == 2) {
      fail(lineNumber, 1,
           "a third [row] part: give one for every row, or one for odd and one "
           "for even rows");
    }
    ++list->rowParts;
    part_ = list->rowParts == 1 ? &list->oddRow : &list->evenRow;
  }

  // "[top FIGURE PERIOD N]" (and "all-callers" for the never-listed too),
  // "[nodes PERIOD]", "[hours PERIOD]" and "[days N]"; the last three may
  // name the FIGURE their bars draw.
  void startStatisticsPart(const std::string& name, const std::vector<std::string_view>& args,
                           std::string_view heading, int lineNumber) {
    const auto usage = [&]() -> std::string {
      if (name == "top") return "[top FIGURE PERIOD N], as [top calls week 10]";
      if (name == "days") return "[days N] of 1 to 30 days, or [days N FIGURE]";
      return "[" + name + " PERIOD] or [" + name + " PERIOD FIGURE]";
    };
    const std::string periods = "today, yesterday, week, month or all";
    const std::string figures = "calls, minutes, uploads, downloads or messages";
    const ListKind kind = name == "top"     ? ListKind::kTop
                          : name == "nodes" ? ListKind::kNodes
                          : name == "hours" ? ListKind::kHours
                                            : ListKind::kDays;
    LayoutList list;
    list.kind = kind;
    list.heading = heading;
    std::size_t at = 0;
    const auto need = [&](bool ok, const std::string& what) {
      if (!ok) fail(lineNumber, 1, usage() + ": " + what);
    };
    if (kind == ListKind::kTop) {
      need(args.size() >= 3, "a figure, a period and a count");
      const auto figure = figureNamed(args[0]);
      need(figure.has_value(), "the figure is " + figures + " (not " + std::string(args[0]) + ")");
      const auto period = periodNamed(args[1]);
      need(period.has_value(), "the period is " + periods + " (not " + std::string(args[1]) + ")");
      const auto count = countNamed(args[2], 1000);
      need(count.has_value(), "the count is 1 to 1000 (not " + std::string(args[2]) + ")");
      list.figure = *figure;
      list.period = *period;
      list.count = *count;
      at = 3;
      if (at < args.size() && lowerCase(args[at]) == "all-callers") {
        list.withExcluded = true;
        ++at;
      }
    } else {
      need(!args.empty(), kind == ListKind::kDays ? "a count of days" : "a period");
      if (kind == ListKind::kDays) {
        const auto count = countNamed(args[0], LogStatistics::kDays);
        need(count.has_value(), "the count is 1 to 30 (not " + std::string(args[0]) + ")");
        list.count = *count;
      } else {
        const auto period = periodNamed(args[0]);
        need(period.has_value(),
             "the period is " + periods + " (not " + std::string(args[0]) + ")");
        list.period = *period;
      }
      at = 1;
      if (at < args.size()) {
        const auto figure = figureNamed(args[at]);
        need(figure.has_value(),
             "the figure is " + figures + " (not " + std::string(args[at]) + ")");
        list.figure = *figure;
        ++at;
      }
    }
    need(at == args.size(),
         "nothing more (not " + std::string(at < args.size() ? args[at] : "") + ")");
    layout_.lists.push_back(std::move(list));
    layout_.needsStatistics = true;
    where_ = whereOf(kind);
    part_ = &layout_.lists.back().oddRow;
  }

  void addText(std::string_view text) {
    if (!part_->empty() && !part_->back().isField) {
      part_->back().text += text;
    } else {
      part_->push_back({std::string(text), false, LayoutField::kName, {}, {}, false});
    }
  }

  void readPieces(std::string_view line, int lineNumber) {
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if ((c == '{' || c == '}') && i + 1 < line.size() && line[i + 1] == c) {
        takeText(std::string_view(&line[i], 1), i + 1);
        addText(std::string_view(&line[i], 1));
        i += 2;
      } else if (c == '}') {
        fail(lineNumber, i + 1, "a } that closes no field (write }} for a brace)");
      } else if (c == '{') {
        const std::size_t close = line.find('}', i);
        if (close == std::string_view::npos) {
          fail(lineNumber, i + 1, "a field without its closing }");
        }
        const std::string_view inside = line.substr(i + 1, close - i - 1);
        if (inside.find('{') != std::string_view::npos) {
          fail(lineNumber, i + 1, "a field inside a field");
        }
        addField(inside, lineNumber, i + 1);
        i = close + 1;
      } else {
        const std::size_t next = line.find_first_of("{}", i);
        const std::size_t end = next == std::string_view::npos ? line.size() : next;
        takeText(line.substr(i, end - i), i + 1);
        addText(line.substr(i, end - i));
        i = end;
      }
    }
  }

  std::string partName() const {
    if (part_ == &layout_.before) return "[before]";
    if (part_ == &layout_.after) return "[after]";
    const std::string_view heading = layout_.lists.back().heading;
    return "[" + lowerCase(wordsOf(heading.substr(1, heading.size() - 2)).front()) + "]";
  }

  void addField(std::string_view inside, int lineNumber, std::size_t column) {
    const std::size_t colon = inside.find(':');
    const std::string_view name = inside.substr(0, colon);
    const std::string_view spec =
        colon == std::string_view::npos ? std::string_view() : inside.substr(colon + 1);
    const FieldName* known = nullptr;
    for (const FieldName& f : kFields) {
      if (f.name == name) known = &f;
    }
    if (known == nullptr) {
      fail(
          lineNumber, column,
          "unknown field \"" + std::string(name) + "\" (the fields are " + knownFieldNames() + ")");
    }
    if ((known->where & where_) == 0) {
      if (known->where == kRowPart || known->where == (kRowPart | kNodesPart) ||
          (where_ == kPlain && (known->where & kRowPart) != 0)) {
        fail(lineNumber, column,
             "the field \"" + std::string(name) + "\" is a call's, shown in a [row] part only");
      }
      fail(lineNumber, column,
           "the field \"" + std::string(name) + "\" has no value in a " + partName() + " part");
    }
    LayoutPiece piece{{}, true, known->field, std::string(spec), formatOf(spec), false};
    std::size_t width = 0;
    if (known->kind == FieldKind::kBar) {
      const std::optional<std::size_t> barWidth = countNamed(spec, kMaxFieldWidth);
      if (!barWidth) {
        fail(lineNumber, column, "the field \"bar\" takes its width in columns, as {bar:30}");
      }
      width = *barWidth;
    } else if (known->moment != Moment::kNone && spec.starts_with("%")) {
      piece.asDate = true;
      try {
        width = formattedMoment(piece.format, known->moment,
                                known->moment == Moment::kDate ? "12-22-2026" : "13:05:10")
                    .size();
      } catch (const fmt::format_error& error) {
        fail(lineNumber, column,
             "bad date or time format \"" + std::string(spec) + "\" for \"" + std::string(name) +
                 "\": " + error.what());
      }
    } else {
      try {
        width = formatted(piece.format, known->kind, {}).size();
      } catch (const fmt::format_error& error) {
        fail(lineNumber, column,
             "bad format spec \"" + std::string(spec) + "\" for \"" + std::string(name) +
                 "\": " + error.what());
      }
    }
    // Every row repeats it: a width meant for a screen, not a typing slip.
    if (width > kMaxFieldWidth) {
      fail(lineNumber, column,
           "the field \"" + std::string(name) + "\" is over " + std::to_string(kMaxFieldWidth) +
               " columns wide");
    }
    // The layout's own "@" must not wait for a caller's text to finish it.
    if (known->fromCaller && !part_->empty() && !part_->back().isField &&
        board_codes::endsInOpenCode(part_->back().text)) {
      fail(lineNumber, column,
           "an \"@\" right before the field \"" + std::string(name) +
               "\" would let a caller's text finish a board code");
    }
    // A field takes its least width; one without a cut may take more with
    // a long value, which the output cuts at the width.
    codeBytes_ = 0;
    takeColumns(width, column, "the field \"" + std::string(name) + "\"");
    if (known->field == LayoutField::kCalls && where_ & (kPlain | kRowPart)) {
      layout_.showsCalls = true;
    }
    if (known->statistics) layout_.needsStatistics = true;
    part_->push_back(std::move(piece));
  }

  std::string_view bytes_;
  std::string board_;  // the layout's bytes, when it was written in UTF-8
  const std::string& fileName_;
  Layout layout_;
  LayoutPart* part_ = nullptr;
  unsigned where_ = kPlain;
  bool seenBefore_ = false;
  bool seenAfter_ = false;
  int lineNumber_ = 0;
  std::size_t lineColumns_ = 0;
  std::size_t codeBytes_ = 0;  // the bytes still to come of a board code
};

const FieldName& fieldNamed(LayoutField field) { return fieldName(field); }

// One line of a list: a history row's call, or a statistics line's
// figures and names.
struct ListLine {
  const CallerRecord* record = nullptr;
  const StatFigures* figures = nullptr;
  const CallerStats* caller = nullptr;
  std::string_view node;
  int hour = 0;
  std::string day;
  double barValue = 0;
  double barMost = 0;
};

class LayoutWriter {
 public:
  LayoutWriter(const LayoutFacts& facts, std::size_t width) : facts_(facts), width_(width) {}

  void write(const LayoutPart& part, const ListLine& line, int row) {
    for (const LayoutPiece& piece : part) {
      if (!piece.isField) {
        out_ += piece.text;
        countColumns(piece.text);
        continue;
      }
      const FieldName& field = fieldNamed(piece.field);
      const std::size_t start = out_.size();
      if (field.kind == FieldKind::kBar) {
        out_ += barOf(line.barValue, line.barMost, std::stoul(piece.spec));
        keepWithinWidth(start);
        continue;
      }
      const FieldValue value{textOf(piece.field, line), numberOf(piece.field, line.record), row,
                             figureOf(piece.field, line)};
      // In a statistics list the counts are the line's figures.
      const bool isFigure = field.kind == FieldKind::kFigure ||
                            (line.figures != nullptr && field.kind == FieldKind::kNumber) ||
                            piece.field == LayoutField::kHour;
      const PlainTextSpec* plain =
          field.kind == FieldKind::kText && !piece.asDate ? plainSpecOf(piece) : nullptr;
      if (plain != nullptr) {
        appendPlainText(out_, *plain, value.text);
      } else if (piece.asDate) {
        appendAsBytes(out_, formattedMoment(piece.format, field.moment, value.text));
      } else {
        shown_.clear();
        if (isFigure && piece.field == LayoutField::kHour) {
          formatInto(shown_, scratch_, piece.format, FieldKind::kWhole, {{}, 0.0f, line.hour, 0.0});
        } else {
          formatInto(shown_, scratch_, piece.format, isFigure ? FieldKind::kFigure : field.kind,
                     value);
        }
        appendAsBytes(out_, std::string_view(shown_.data(), shown_.size()));
      }
      // The date's colour is a board code of the layout's own: no column.
      if (piece.field != LayoutField::kDateColour) keepWithinWidth(start);
      // A fill of the layout's own within the field counts with the caller's
      // text: whatever a field writes is shown, never obeyed.
      if (field.fromCaller) callerSpans_.emplace_back(start, out_.size());
    }
  }

  // The plain form of a text field's spec, found once; none where {fmt}
  // must do it.
  const PlainTextSpec* plainSpecOf(const LayoutPiece& piece) {
    auto found = plainSpecs_.find(&piece);
    if (found == plainSpecs_.end())
      found = plainSpecs_.emplace(&piece, plainTextSpec(piece.spec)).first;
    return found->second ? &*found->second : nullptr;
  }

  // Where the whole output holds the records' bytes, counted from its
  // start, is told to `recordSpans` as each part is flushed.
  void tellRecordSpans(std::vector<board_codes::CallerSpan>* recordSpans) {
    recordSpans_ = recordSpans;
  }

  // What was written since, its caller text shown by the board's rule,
  // to `out`.
  void flush(const std::function<void(std::string_view)>& out) {
    board_codes::showCallerText(out_, callerSpans_);
    if (recordSpans_ != nullptr) {
      for (const auto& [first, second] : callerSpans_) {
        recordSpans_->emplace_back(flushed_ + first, flushed_ + second);
      }
    }
    flushed_ += out_.size();
    out(out_);
    out_.clear();
    callerSpans_.clear();
  }

 private:
  // The layout's own text: a line end starts the count again, a board code
  // takes no column.
  void countColumns(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        lineColumns_ = 0;
        codeBytes_ = 0;
      } else if (text[i] != '\r') {
        lineColumns_ += screenColumns(text.substr(i, 1), codeBytes_, text.substr(i));
      }
    }
  }

  // A field whose value is longer than its format's least width (a name
  // without a cut) is cut where the line reaches the layout's width: the
  // caller's screen never wraps it. Every byte of a field is one column:
  // its caller text is shown, never obeyed, so it holds no board code.
  void keepWithinWidth(std::size_t start) {
    const std::size_t room = width_ > lineColumns_ ? width_ - lineColumns_ : 0;
    if (out_.size() - start > room) out_.resize(start + room);
    lineColumns_ += out_.size() - start;
    codeBytes_ = 0;
  }

  const LogStatistics& statistics() const { return *facts_.statistics; }

  std::string_view textOf(LayoutField field, const ListLine& line) {
    const CallerRecord* r = line.record;
    switch (field) {
      case LayoutField::kName: return r != nullptr ? r->name : line.caller->name;
      case LayoutField::kSpeed: return r->speed;
      case LayoutField::kNode: return r != nullptr ? std::string_view(r->node) : line.node;
      case LayoutField::kDate: return r->date;
      case LayoutField::kStatus: return r->status;
      case LayoutField::kCity: return r->city;
      case LayoutField::kTime: return r->time;
      case LayoutField::kDateColour: {
        const char* code = dateColourCode(r->date);
        return code == nullptr ? "" : code;
      }
      case LayoutField::kRenderDate: return facts_.renderDate;
      case LayoutField::kRenderTime: return facts_.renderTime;
      case LayoutField::kFirstCallDate:
        return statistics().firstCall ? std::string_view(statistics().firstCall->date) : "";
      case LayoutField::kFirstCallTime:
        return statistics().firstCall ? std::string_view(statistics().firstCall->time) : "";
      case LayoutField::kFirstCallName:
        return statistics().firstCall ? std::string_view(statistics().firstCall->name) : "";
      case LayoutField::kFirstDate:
      case LayoutField::kFirstTime: {
        const CallerStats* caller =
            line.caller != nullptr ? line.caller : statistics().caller(r->name);
        if (caller == nullptr) return "";
        return field == LayoutField::kFirstDate
                   ? std::string_view(caller->firstDate.data(), caller->firstDate.size())
                   : std::string_view(caller->firstTime.data(), caller->firstTime.size());
      }
      case LayoutField::kDay: return line.day;
      default: return {};
    }
  }

  float numberOf(LayoutField field, const CallerRecord* r) const {
    switch (field) {
      case LayoutField::kMinutes: return r != nullptr ? r->minutes : 0.0f;
      case LayoutField::kUploads: return r != nullptr ? r->uploads : 0.0f;
      case LayoutField::kDownloads: return r != nullptr ? r->downloads : 0.0f;
      case LayoutField::kMessages: return r != nullptr ? r->messages : 0.0f;
      case LayoutField::kCalls: return facts_.callsToday;
      default: return 0.0f;
    }
  }

  double figureOf(LayoutField field, const ListLine& line) const {
    const LogStatistics* s = facts_.statistics;
    switch (field) {
      case LayoutField::kCallsYesterday:
        return (*s).totals[StatPeriod::kYesterday][StatFigure::kCalls];
      case LayoutField::kCallsWeek: return (*s).totals[StatPeriod::kWeek][StatFigure::kCalls];
      case LayoutField::kCallsMonth: return (*s).totals[StatPeriod::kMonth][StatFigure::kCalls];
      case LayoutField::kCallsTotal: return (*s).totals[StatPeriod::kAll][StatFigure::kCalls];
      case LayoutField::kCallersTotal: return double(s->distinctCallers());
      default: break;
    }
    if (line.figures == nullptr) return 0;
    switch (field) {
      case LayoutField::kCalls: return (*line.figures)[StatFigure::kCalls];
      case LayoutField::kMinutes: return (*line.figures)[StatFigure::kMinutes];
      case LayoutField::kUploads: return (*line.figures)[StatFigure::kUploads];
      case LayoutField::kDownloads: return (*line.figures)[StatFigure::kDownloads];
      case LayoutField::kMessages: return (*line.figures)[StatFigure::kMessages];
      case LayoutField::kHour: return line.hour;
      default: return 0;
    }
  }

  const LayoutFacts& facts_;
  fmt::memory_buffer shown_;
  std::string scratch_;
  std::unordered_map<const LayoutPiece*, std::optional<PlainTextSpec>> plainSpecs_;
  const std::size_t width_;
  std::size_t lineColumns_ = 0;
  std::size_t codeBytes_ = 0;
  std::size_t flushed_ = 0;  // the bytes flushed before out_
  std::vector<board_codes::CallerSpan>* recordSpans_ = nullptr;
  std::string out_;
  std::vector<board_codes::CallerSpan> callerSpans_;
};

std::string trimmedNode(std::string_view node) {
  const std::size_t first = node.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(node.substr(first));
}

// Whether a call is a caller's first in the log.
bool isFirstCall(const CallerRecord& record, const LogStatistics* statistics) {
  if (statistics == nullptr) return false;
  const CallerStats* caller = statistics->caller(record.name);
  return caller != nullptr && caller->isFirstCall(record.date, record.time);
}

void writeRows(LayoutWriter& writer, const LayoutList& list, const LayoutFacts& facts,
               const LayoutRows& rows, const std::function<void(std::string_view)>& out) {
  const std::optional<long> today = dayOfRunDate(facts.renderDate);
  int row = 0;
  rows([&](const CallerRecord& record) {
    if (list.node && trimmedNode(record.node) != trimmedNode(*list.node)) return true;
    if (list.todayOnly && (!today || dayOfLogDate(record.date) != today)) return true;
    ++row;
    const LayoutPart* part = row % 2 == 1 ? &list.oddRow : &list.evenRow;
    if (list.firstCallRow && isFirstCall(record, facts.statistics)) {
      part = &*list.firstCallRow;
    } else if (list.abnormalRow && record.status == "A") {
      part = &*list.abnormalRow;
    }
    ListLine line;
    line.record = &record;
    writer.write(*part, line, row);
    writer.flush(out);
    return true;
  });
}

void writeStatisticsList(LayoutWriter& writer, const LayoutList& list, const LogStatistics& s,
                         const std::function<void(std::string_view)>& out) {
  std::vector<ListLine> lines;
  switch (list.kind) {
    case ListKind::kTop:
      for (const CallerStats* caller :
           s.topCallers(list.figure, list.period, list.count, list.withExcluded)) {
        ListLine line;
        line.caller = caller;
        line.figures = &caller->figures[list.period];
        lines.push_back(line);
      }
      break;
    case ListKind::kNodes:
      for (const NodeStats* node : s.nodesInOrder()) {
        ListLine line;
        line.node = node->node;
        line.figures = &node->figures[list.period];
        lines.push_back(line);
      }
      break;
    case ListKind::kHours:
      for (int hour = 0; hour < 24; ++hour) {
        ListLine line;
        line.hour = hour;
        line.figures = &s.hours[static_cast<std::size_t>(hour)][list.period];
        lines.push_back(line);
      }
      break;
    case ListKind::kDays: {
      const std::optional<long> today = dayOfRunDate(s.today);
      for (std::size_t back = list.count; back-- > 0;) {
        ListLine line;
        line.day = today ? logDateOfDay(*today - long(back)) : std::string();
        line.figures = &s.days[back];
        lines.push_back(line);
      }
      break;
    }
    default: break;
  }
  double most = 0;
  for (ListLine& line : lines) {
    line.barValue = (*line.figures)[list.figure];
    most = std::max(most, line.barValue);
  }
  int row = 0;
  for (ListLine& line : lines) {
    line.barMost = most;
    writer.write(list.oddRow, line, ++row);
  }
  writer.flush(out);
}

}  // namespace

Layout Layout::parse(std::string_view bytes, const std::string& fileName) {
  return LayoutReader(bytes, fileName).read();
}

void Layout::refuseBytesNotShown(bool (*shows)(unsigned char), const std::string& fileName,
                                 std::string_view formName) const {
  for (const LayoutByte& b : controlBytes) {
    if (shows(b.byte)) continue;
    throw RunFailure(linePlace(fileName, b.line) + " column " + std::to_string(b.column),
                     "the byte " + std::to_string(b.byte) + " is a control that " +
                         std::string(formName) + " would act on, not show");
  }
}

void renderLayout(const Layout& layout, const LayoutFacts& facts, const LayoutRows& rows,
                  const std::function<void(std::string_view)>& out,
                  std::vector<board_codes::CallerSpan>* recordSpans) {
  if (layout.needsStatistics && facts.statistics == nullptr) {
    throw RunFailure("the layout shows statistics of the caller log, and none were gathered");
  }
  LayoutWriter writer(facts, layout.width);
  writer.tellRecordSpans(recordSpans);
  writer.write(layout.before, {}, 0);
  writer.flush(out);
  for (const LayoutList& list : layout.lists) {
    if (list.kind == ListKind::kRows) {
      writeRows(writer, list, facts, rows, out);
    } else if (list.kind == ListKind::kText) {
      writer.write(list.oddRow, {}, 0);
      writer.flush(out);
    } else {
      writeStatisticsList(writer, list, *facts.statistics, out);
    }
  }
  writer.write(layout.after, {}, 0);
  writer.flush(out);
}

std::string renderLayout(const Layout& layout, const LayoutFacts& facts,
                         std::vector<board_codes::CallerSpan>* recordSpans) {
  std::string whole;
  renderLayout(
      layout, facts,
      [&facts](const LayoutCall& each) {
        for (const CallerRecord& record : facts.rows) {
          if (!each(record)) return;
        }
      },
      [&whole](std::string_view part) { whole += part; }, recordSpans);
  return whole;
}

}  // namespace talvenor::bulletin
