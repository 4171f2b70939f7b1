/*
 * Parses a layout into before, row and after parts, each a run of text and field pieces, and
 * writes a bulletin from them. LayoutReader brings the bytes to code page 437, splits them into
 * lines and tries each field's format once, so that a bad spec is reported with its line and
 * column before anything is rendered. LayoutWriter walks a part's pieces, formats the fields from
 * the record or the facts, and hands the spans of caller text to the board's rule. LayoutRenderer
 * keeps one writer for all parts, so a view it returns holds only until its next call.
 */
#include "view/layout.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>

#include "board/board_codes.h"
#include "board/date_colour.h"
#include "platform/run_failure.h"
#include "textio/cp437.h"

namespace talvenor::view {
namespace {

// Picks which of three values goes to {fmt}: the text, the float or the int. The type decides
// which specs are accepted: "d" suits a kWhole and is refused for a kNumber.
enum class FieldKind { kText, kNumber, kWhole };

struct FieldName {
  std::string_view name;
  LayoutField field;
  FieldKind kind;
  bool rowsOnly;    // a fact of one call, shown in a row part only
  bool fromCaller;  // text a caller typed or a number of the call's record
};

// The order is the one the "unknown field" message lists. A row short of 16 would leave an entry
// with an empty name, which "{}" in a layout would then match.
constexpr std::array<FieldName, 16> kFields = {{
    {"name", LayoutField::kName, FieldKind::kText, true, true},
    {"speed", LayoutField::kSpeed, FieldKind::kText, true, true},
    {"node", LayoutField::kNode, FieldKind::kText, true, true},
    {"date", LayoutField::kDate, FieldKind::kText, true, true},
    {"minutes", LayoutField::kMinutes, FieldKind::kNumber, true, true},
    {"status", LayoutField::kStatus, FieldKind::kText, true, true},
    {"uploads", LayoutField::kUploads, FieldKind::kNumber, true, true},
    {"downloads", LayoutField::kDownloads, FieldKind::kNumber, true, true},
    {"messages", LayoutField::kMessages, FieldKind::kNumber, true, true},
    {"city", LayoutField::kCity, FieldKind::kText, true, true},
    {"time", LayoutField::kTime, FieldKind::kText, true, true},
    {"row", LayoutField::kRow, FieldKind::kWhole, true, false},
    {"date_colour", LayoutField::kDateColour, FieldKind::kText, true, false},
    {"calls", LayoutField::kCalls, FieldKind::kNumber, false, false},
    {"render_date", LayoutField::kRenderDate, FieldKind::kText, false, false},
    {"render_time", LayoutField::kRenderTime, FieldKind::kText, false, false},
}};

// A field missing from the table would be written by the rules of the first row, so a new
// LayoutField needs its own row.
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
      // The top two bits go into the lead byte, the low six into the next: 0x81 becomes C2 81,
      // 0xE1 becomes C3 A1.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

// Undoes asCodePoints once {fmt} has padded the text: C3 A1 gives (3 << 6) | 0x21, the byte 0xE1
// again. The leading run of ASCII is copied in one go, and the loop starts at the first byte above
// 127.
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

// The same into `out`, with `scratch` for the code points of a text.
void formatInto(fmt::memory_buffer& out, std::string& scratch, const std::string& format,
                FieldKind kind, std::string_view text, float number, int whole) {
  switch (kind) {
    case FieldKind::kText: {
      // ASCII text is its own code points.
      bool ascii = true;
      for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (!ascii) {
        // `text` views `scratch` from here on, so `scratch` must stay untouched until the format
        // call is done.
        scratch = asCodePoints(text);
        text = scratch;
      }
      fmt::format_to(fmt::appender(out), fmt::runtime(format), text);
      return;
    }
    case FieldKind::kNumber:
      fmt::format_to(fmt::appender(out), fmt::runtime(format), number);
      return;
    case FieldKind::kWhole: fmt::format_to(fmt::appender(out), fmt::runtime(format), whole); return;
  }
}

std::string formatted(const std::string& format, FieldKind kind, std::string_view text,
                      float number, int whole) {
  switch (kind) {
    case FieldKind::kText: return fmt::format(fmt::runtime(format), asCodePoints(text));
    case FieldKind::kNumber: return fmt::format(fmt::runtime(format), number);
    case FieldKind::kWhole: return fmt::format(fmt::runtime(format), whole);
  }
  return {};
}

// ">8" becomes "{:>8}" and an empty spec "{:}", the default form. The spec is converted as well,
// because a fill character above 127 must reach {fmt} as a whole code point.
std::string formatOf(std::string_view spec) { return "{:" + asCodePoints(spec) + "}"; }

// The next character of UTF-8 text at `at`, moving past it; none for a
// byte that starts no well-formed character.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
  // `at` must lie within the text. It moves only on success, so a failure leaves it on the lead
  // byte.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3Fu);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // Catches what the lead byte cannot: F0 8F BF BF decodes to 0xFFFF, which three bytes would
  // hold.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

// One malformed byte is enough for false, and read() then takes the whole file as code page 437.
bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!nextUtf8(text, at)) return false;
  }
  return true;
}

// Kept beside the pointer to the current part, so that addField can tell whether it stands in a
// row part.
enum class PartName { kBefore, kRow, kAfter };

constexpr std::size_t kMaxFieldWidth = 1000;

// Good for one read(), which moves the finished layout out. It views the caller's bytes and refers
// to the file name, so both must outlive it.
class LayoutReader {
 public:
  LayoutReader(std::string_view bytes, const std::string& fileName)
      : bytes_(bytes), fileName_(fileName) {}

  Layout read() {
    // Measured on the file's own bytes, before the byte order mark goes and UTF-8 shrinks. The
    // place reported is that of the first byte too many.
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
    if (isUtf8(bytes_)) {
      board_ = toCp437();
      // The view now points into a member, so the pieces of it handed down stay good while read()
      // runs. Columns reported from here on count characters, not UTF-8 bytes.
      bytes_ = board_;
    }
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < bytes_.size()) {
      // A last line without LF counts, and a final LF starts no further line: "a\nb" and "a\nb\n"
      // both give two. One CR at the end of a line is dropped, since readLine adds its own CR LF.
      std::size_t end = bytes_.find('\n', start);
      const std::size_t next = end == std::string_view::npos ? bytes_.size() : end + 1;
      if (end == std::string_view::npos) end = bytes_.size();
      if (end > start && bytes_[end - 1] == '\r') --end;
      readLine(bytes_.substr(start, end - start), ++lineNumber);
      start = next;
    }
    const int endLine = lineNumber + 1;
    if (!seenBefore_) fail(endLine, 1, "the layout has no [before] part");
    if (rowParts_ == 0) fail(endLine, 1, "the layout has no [row] part");
    if (!seenAfter_) fail(endLine, 1, "the layout has no [after] part");
    // A single row part serves all rows; the copy lets the renderer choose by row number without
    // knowing how many parts were given.
    if (rowParts_ == 1) layout_.evenRow = layout_.oddRow;
    return std::move(layout_);
  }

 private:
  [[noreturn]] void fail(int line, std::size_t column, const std::string& why) const {
    throw RunFailure(linePlace(fileName_, line) + " column " + std::to_string(column), why);
  }

  // Call it only after isUtf8 has passed, as each decoded character is used without a test. It
  // counts line and column itself, because a character may take several bytes here and placeOf
  // counts bytes.
  std::string toCp437() const {
    std::string board;
    board.reserve(bytes_.size());
    int line = 1;
    std::size_t column = 1;
    for (std::size_t at = 0; at < bytes_.size();) {
      const char32_t c = *nextUtf8(bytes_, at);
      const std::optional<unsigned char> byte = cp437ByteOfGlyph(c);
      if (!byte) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string name = "U+";
        // Four hex digits up to U+FFFF, six above: U+20AC starts at shift 12 and gives 20AC,
        // U+1F4DE starts at 20 and gives 01F4DE.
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

  // Used for spotting headings only: blanks that end an ordinary line belong to the bulletin and
  // are kept.
  static std::string_view withoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
  }

  // A heading is a line of its own: "[" and lower-case letters and "]".
  static bool looksLikeHeading(std::string_view line) {
    // "[]", "[Row]" and "[row 2]" are no headings and stay ordinary text.
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
    for (const char c : line.substr(1, line.size() - 2)) {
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
    // Lines ahead of the first heading have no part to go into and are passed over, their fields
    // unchecked.
    if (part_ == nullptr || line.starts_with("%%")) return;  // a comment
    readPieces(line, lineNumber);
    // Every kept line ends in CR LF, whichever line end the file used; an empty line adds just
    // that.
    addText("\r\n");
  }

  // Holds the order of parts: one [before], one or two [row], one [after]. Each branch turns the
  // current part to a member of layout_, where the lines that follow add their pieces.
  void startPart(std::string_view heading, int lineNumber) {
    if (heading == "[before]") {
      if (seenBefore_ || rowParts_ > 0 || seenAfter_) {
        fail(lineNumber, 1, "[before] comes once, first of the parts");
      }
      seenBefore_ = true;
      partName_ = PartName::kBefore;
      part_ = &layout_.before;
    } else if (heading == "[row]") {
      if (!seenBefore_) fail(lineNumber, 1, "[row] comes after the [before] part");
      if (seenAfter_) fail(lineNumber, 1, "[row] comes before the [after] part");
      if (rowParts_ == 2) {
        fail(lineNumber, 1,
             "a third [row] part: give one for every row, or one for odd and one "
             "for even rows");
      }
      ++rowParts_;
      partName_ = PartName::kRow;
      part_ = rowParts_ == 1 ? &layout_.oddRow : &layout_.evenRow;
    } else if (heading == "[after]") {
      // A [row] part is accepted only after [before], so this one test covers both.
      if (rowParts_ == 0) fail(lineNumber, 1, "[after] comes after a [row] part");
      if (seenAfter_) fail(lineNumber, 1, "[after] comes once, last of the parts");
      seenAfter_ = true;
      partName_ = PartName::kAfter;
      part_ = &layout_.after;
    } else {
      // A line that is nothing but a lower-case word in brackets, such as "[menu]", ends here too
      // and cannot be shown as text.
      fail(lineNumber, 1,
           "unknown part " + std::string(heading) + " (the parts are [before], [row], [after])");
    }
  }

  // Joins text to a text piece before it, so two text pieces never stand side by side. addField
  // relies on this: all the text since the last field lies in one piece when it looks for an open
  // board code.
  void addText(std::string_view text) {
    if (!part_->empty() && !part_->back().isField) {
      part_->back().text += text;
    } else {
      // The field named here is a filler; a piece that is no field is never looked up by it.
      part_->push_back({std::string(text), false, LayoutField::kName, {}, {}});
    }
  }

  void readPieces(std::string_view line, int lineNumber) {
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      // Doubled braces are tested before single ones: "{{name}}" gives the text {name} and no
      // field.
      if ((c == '{' || c == '}') && i + 1 < line.size() && line[i + 1] == c) {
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
        // The first } closes the field, so a width taken from another field, as in "{name:{}}", is
        // refused here and never reaches {fmt}.
        if (inside.find('{') != std::string_view::npos) {
          fail(lineNumber, i + 1, "a field inside a field");
        }
        addField(inside, lineNumber, i + 1);
        i = close + 1;
      } else {
        // No brace stands at `i` here, so `end` is beyond it and the loop moves on.
        const std::size_t next = line.find_first_of("{}", i);
        const std::size_t end = next == std::string_view::npos ? line.size() : next;
        addText(line.substr(i, end - i));
        i = end;
      }
    }
  }

  void addField(std::string_view inside, int lineNumber, std::size_t column) {
    // The first colon divides name from spec, so "time::>8" has the spec ":>8". Without a colon
    // the whole is the name.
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
    // The before and after parts are rendered with a null record, which textOf and numberOf follow
    // without a test. This check is what keeps a call's field out of them.
    if (known->rowsOnly && partName_ != PartName::kRow) {
      fail(lineNumber, column,
           "the field \"" + std::string(name) + "\" is a call's, shown in a [row] part only");
    }
    const std::string format = formatOf(spec);
    std::size_t width = 0;
    // Tried with an empty text or a zero, so the size shows what the spec itself adds:
    // "{name:>30}" gives 30. A spec {fmt} refuses for this type throws now instead of halfway
    // through a bulletin.
    try {
      width = formatted(format, known->kind, {}, 0.0f, 0).size();
    } catch (const fmt::format_error& error) {
      fail(lineNumber, column,
           "bad format spec \"" + std::string(spec) + "\" for \"" + std::string(name) +
               "\": " + error.what());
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
    if (known->field == LayoutField::kCalls) layout_.showsCalls = true;
    // The finished format is stored with the piece, so rendering a row does not build it again.
    part_->push_back({{}, true, known->field, std::string(spec), format});
  }

  std::string_view bytes_;
  std::string board_;  // the layout's bytes, when it was written in UTF-8
  const std::string& fileName_;
  Layout layout_;
  // Null until the first heading, then a part inside layout_.
  LayoutPart* part_ = nullptr;
  PartName partName_ = PartName::kBefore;
  bool seenBefore_ = false;
  // 0 to 2; the first part is for odd rows, the second for even ones.
  int rowParts_ = 0;
  bool seenAfter_ = false;
};

// Its buffers are cleared, not freed, between parts, so that many rows reuse the same memory. The
// facts are held by reference and must outlive the writer.
class LayoutWriter {
 public:
  explicit LayoutWriter(const LayoutFacts& facts) : facts_(facts) {}

  // One part's output, its caller text shown by the board's rule.
  std::string_view render(const LayoutPart& part, const CallerRecord* record, int row) {
    out_.clear();
    callerSpans_.clear();
    write(part, record, row);
    // The spans are offsets into the output, so nothing may be added or removed between writing
    // the part and this call.
    board_codes::showCallerText(out_, callerSpans_);
    return out_;
  }

 private:
  void write(const LayoutPart& part, const CallerRecord* record, int row) {
    for (const LayoutPiece& piece : part) {
      if (!piece.isField) {
        out_ += piece.text;
        continue;
      }
      const FieldName& field = fieldName(piece.field);
      const std::size_t start = out_.size();
      shown_.clear();
      // All three values are looked up for each field and the kind picks one: a number field gets
      // an empty text beside its number, a text field 0.0.
      formatInto(shown_, scratch_, piece.format, field.kind, textOf(piece.field, record),
                 numberOf(piece.field, record), row);
      appendAsBytes(out_, std::string_view(shown_.data(), shown_.size()));
      // A fill of the layout's own within the field counts with the caller's
      // text: whatever a field writes is shown, never obeyed.
      if (field.fromCaller) callerSpans_.emplace_back(start, out_.size());
    }
  }

  // The record may be null only for the fields that come from the facts; addField lets no others
  // into the parts rendered without one.
  std::string_view textOf(LayoutField field, const CallerRecord* r) const {
    switch (field) {
      case LayoutField::kName: return r->name;
      case LayoutField::kSpeed: return r->speed;
      case LayoutField::kNode: return r->node;
      case LayoutField::kDate: return r->date;
      case LayoutField::kStatus: return r->status;
      case LayoutField::kCity: return r->city;
      case LayoutField::kTime: return r->time;
      case LayoutField::kDateColour: {
        // A date may have no colour code, and a null pointer must not become a string_view, so the
        // empty text takes its place.
        const char* code = dateColourCode(r->date);
        return code == nullptr ? "" : code;
      }
      case LayoutField::kRenderDate: return facts_.renderDate;
      case LayoutField::kRenderTime: return facts_.renderTime;
      default: return {};
    }
  }

  float numberOf(LayoutField field, const CallerRecord* r) const {
    switch (field) {
      case LayoutField::kMinutes: return r->minutes;
      case LayoutField::kUploads: return r->uploads;
      case LayoutField::kDownloads: return r->downloads;
      case LayoutField::kMessages: return r->messages;
      // Taken from the facts, not the record, which is why it may stand in any part.
      case LayoutField::kCalls: return facts_.callsToday;
      default: return 0.0f;
    }
  }

  const LayoutFacts& facts_;
  fmt::memory_buffer shown_;
  std::string scratch_;
  std::string out_;
  std::vector<board_codes::CallerSpan> callerSpans_;
};

}  // namespace

Layout Layout::parse(std::string_view bytes, const std::string& fileName) {
  return LayoutReader(bytes, fileName).read();
}

// Gives the writer a name that belongs to LayoutRenderer, as LayoutWriter itself is local to this
// file. It adds nothing but the inherited constructor.
struct LayoutRenderer::Writer : LayoutWriter {
  using LayoutWriter::LayoutWriter;
};

LayoutRenderer::LayoutRenderer(const Layout& layout, const LayoutFacts& facts)
    : layout_(layout), writer_(std::make_unique<Writer>(facts)) {}

// Defined here, where Writer is complete, because the unique_ptr needs the whole type to delete
// it.
LayoutRenderer::~LayoutRenderer() = default;

std::string_view LayoutRenderer::before() { return writer_->render(layout_.before, nullptr, 0); }

// Rows count from 1, so the first row takes the odd part and the second the even. The number also
// fills the "row" field.
std::string_view LayoutRenderer::row(const CallerRecord& record, int row) {
  return writer_->render(row % 2 == 1 ? layout_.oddRow : layout_.evenRow, &record, row);
}

std::string_view LayoutRenderer::after() { return writer_->render(layout_.after, nullptr, 0); }

// Each view is copied into `out` before the next call overwrites the writer's buffer. With no rows
// the result is the before part followed directly by the after part.
std::string renderLayout(const Layout& layout, const LayoutFacts& facts) {
  LayoutRenderer renderer(layout, facts);
  std::string out(renderer.before());
  int row = 0;
  for (const CallerRecord& record : facts.rows) out += renderer.row(record, ++row);
  out += renderer.after();
  return out;
}

}  // namespace talvenor::view
