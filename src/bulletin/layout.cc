/*
 * Parses a layout file into a Layout, and fails with the file, line and column of the first thing
 * it cannot take. Layout::parse runs a LayoutReader once: read() brings the bytes to code page 437
 * and hands each line to readLine(), which either begins a part or adds to the current one. part_
 * says where pieces go and where_ which fields may stand there, so a heading sets both together.
 * readPieces() splits text lines into literal text and fields, each checked and measured as it is
 * read. refuseBytesNotShown() is for afterwards, when the output form is known.
 */
#include "bulletin/layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "board/board_codes.h"
#include "bulletin/layout_fields.h"
#include "bulletin/layout_format.h"
#include "platform/run_failure.h"
#include "textio/cp437.h"
#include "textio/text_ops.h"
#include "textio/utf8.h"

namespace talvenor::bulletin {
namespace {

// Also the most that [width N] may state, so one field can fill the widest line but not pass it.
constexpr std::size_t kMaxFieldWidth = 1000;

// The parts a heading may name, for the message of one it does not know.
constexpr const char* kPartNames =
    "[before], [row], [text], [top], [nodes], [hours], [days], [after], and [width N] above "
    "them";

using text::lowerCase;

// The words are views into `text` and live no longer than its bytes. Only spaces separate; a run
// of them counts as one, and a text of spaces gives no words.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // find() gives npos for the last word, which the minimum turns into the end of the text.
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

// Reads a count of 1 to `most`, digits only. Four digits at most keep the sum at 9999 or less, so
// it cannot overflow; "0010" is 10, while "0", "+5" and "00010" are refused.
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

// The mask of the part in which a list's fields stand; addField() tests each field's own mask
// against it.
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

class LayoutReader {
 public:
  LayoutReader(std::string_view bytes, const std::string& fileName)
      : bytes_(bytes), fileName_(fileName) {}

  // To be called once for a reader, as it moves the finished layout out at the end.
  Layout read() {
    // Checked before any conversion, so the limit is on the file's own bytes, a byte order mark
    // included.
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
    // Plain ASCII is valid UTF-8 as well and takes this path too. bytes_ then views board_, which
    // has to stay unchanged while the lines are read.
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
      // Just one CR before the LF belongs to the line end; a further one stays in the line as a
      // control byte.
      if (end > start && bytes_[end - 1] == '\r') --end;
      readLine(bytes_.substr(start, end - start), ++lineNumber);
      start = next;
    }
    const int endLine = lineNumber + 1;
    if (!seenBefore_) fail(endLine, 1, "the layout has no [before] part");
    if (layout_.lists.empty()) fail(endLine, 1, "the layout has no [row] part");
    if (!seenAfter_) fail(endLine, 1, "the layout has no [after] part");
    for (LayoutList& list : layout_.lists) {
      // With a single plain [row] the even rows take a copy of it, so odd and even rows come out
      // alike.
      if (list.rowParts == 1) list.evenRow = list.oddRow;
    }
    return std::move(layout_);
  }

 private:
  [[noreturn]] void fail(int line, std::size_t column, const std::string& why) const {
    throw RunFailure(linePlace(fileName_, line) + " column " + std::to_string(column), why);
  }

  // Needs bytes_ to be valid UTF-8, as read() has checked: the decoded character is used without a
  // test. Columns count characters here, not bytes, so a message points where an editor shows the
  // character.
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
        // Four hex digits as a rule, six above U+FFFF: 0x20AC gives U+20AC and 0x1F600 gives
        // U+01F600.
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

  // Used for recognising headings only; a text line keeps its trailing blanks, which can show in a
  // background colour.
  static std::string_view withoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
  }

  // A heading is a line of its own in brackets: "[" and lower-case letters
  // and "]" as ever, or one that begins with a part's name in any letter
  // case ("[Row]", "[TOP calls week 10]"). Any other bracketed line, such
  // as "[Press a key]", is text.
  static bool looksLikeHeading(std::string_view line) {
    // Two brackets with nothing between them are text.
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
    const std::string_view inside = line.substr(1, line.size() - 2);
    const std::vector<std::string_view> words = wordsOf(inside);
    // The first word alone decides, so a text line such as "[Top of the list]" is taken for a
    // heading and startPart() then judges the rest of it.
    if (!words.empty() && isPartName(words.front())) return true;
    // A single lower-case word that names no part still counts as a heading, so a slip such as
    // "[befor]" is refused by startPart() instead of being shown as text.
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
    // Until the first part begins there is nowhere to add to, so lines above [before] are comments
    // too. [width N] does not begin a part and leaves that as it is.
    if (part_ == nullptr || line.starts_with("%%")) return;  // a comment
    lineNumber_ = lineNumber;
    lineColumns_ = 0;
    // A board code does not run on into the next line, so each line starts outside one.
    codeBytes_ = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      // Noted, not refused: whether such a byte can be shown depends on the output form, which
      // parsing does not know. The place is kept for the message of refuseBytesNotShown().
      if (byte < 32 || byte == 127) layout_.controlBytes.push_back({byte, lineNumber, i + 1});
    }
    readPieces(line, lineNumber);
    // Added without being measured, as a line end takes no column. A last line without a line end
    // in the file gets one as well, and an empty line becomes just this.
    addText("\r\n");
  }

  // The line so far takes `columns` more, from the layout's column
  // `column`: over the layout's width, it would wrap on the caller's
  // screen.
  void takeColumns(std::size_t columns, std::size_t column, std::string_view what) {
    lineColumns_ += columns;
    // A line of exactly the width passes; with a width of 80 it is the 81st column that fails.
    if (lineColumns_ > layout_.width) {
      fail(lineNumber_, column,
           std::string(what) + " takes the line past the layout's width of " +
               std::to_string(layout_.width) + " columns (state another with [width N] above " +
               "[before])");
    }
  }

  // Goes byte by byte so that a failure names the exact column where the line gets too long. Bytes
  // for which screenColumns() finds no column add nothing; codeBytes_ carries its state from one
  // stretch of the line to the next.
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

  // Takes a heading that looksLikeHeading() has accepted. Each branch checks the order of the
  // parts first and then points part_ and where_ at the new part, which the lines that follow
  // fill.
  void startPart(std::string_view heading, int lineNumber) {
    const std::string_view inside = heading.substr(1, heading.size() - 2);
    const std::vector<std::string_view> words = wordsOf(inside);
    // Only the name is lower-cased here; the arguments keep their letters, as a node is stored the
    // way it was written.
    const std::string name = words.empty() ? std::string() : lowerCase(words.front());
    const std::vector<std::string_view> args(words.empty() ? words.end() : words.begin() + 1,
                                             words.end());
    const auto noArgs = [&] {
      if (!args.empty()) {
        fail(lineNumber, 1,
             "[" + name + "] takes nothing after its name (not " + std::string(args.front()) + ")");
      }
    };
    // Shared by the parts that make lists: they stand between [before] and [after], in any order
    // among themselves.
    const auto inTheMiddle = [&] {
      if (!seenBefore_) fail(lineNumber, 1, "[" + name + "] comes after the [before] part");
      if (seenAfter_) fail(lineNumber, 1, "[" + name + "] comes before the [after] part");
    };
    if (name == "width") {
      // Lines are measured as they are read, so the width has to be settled before the first text
      // of [before]. Several [width N] may stand there, and the last one counts.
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
      // Lists are accepted only after [before], so this test also makes sure that [before] has
      // been seen.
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
        // The prefix is matched in any letter case, but the node is cut from `arg`, not from the
        // lower-cased copy. "node=" with nothing after it is refused below.
        first = true;
      } else if (a.starts_with("node=") && a.size() > 5) {
        node = std::string(arg.substr(5));
      } else {
        fail(lineNumber, 1,
             "[row] takes abnormal, first, today and node=N (not " + std::string(arg) + ")");
      }
    }
    if (abnormal && first) fail(lineNumber, 1, "a [row] part is for abnormal or for first calls");
    // Only the latest list can be continued. After [row node=2], the heading [row abnormal node=2]
    // adds to that list, while a bare [row abnormal] has another filter and starts a new one. A
    // [text] between two equal [row] parts separates them as well.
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
      // Makes the part exist, still empty, before part_ can point into it; that it exists is also
      // what tells a second one above.
      part.emplace();
      part_ = &*part;
      if (first) layout_.needsStatistics = true;
      return;
    }
    // Only plain rows count here; the parts for abnormal and first calls do not use up one of the
    // two.
    if (list->rowParts == 2) {
      fail(lineNumber, 1,
           "a third [row] part: give one for every row, or one for odd and one "
           "for even rows");
    }
    ++list->rowParts;
    // The first plain part serves the odd rows and the second the even ones.
    part_ = list->rowParts == 1 ? &list->oddRow : &list->evenRow;
  }

  // "[top FIGURE PERIOD N]" (and "all-callers" for the never-listed too),
  // "[nodes PERIOD]", "[hours PERIOD]" and "[days N]"; the last three may
  // name the FIGURE their bars draw.
  void startStatisticsPart(const std::string& name, const std::vector<std::string_view>& args,
                           std::string_view heading, int lineNumber) {
    // Every failure in this part opens with the form the heading should have, so it is built in
    // one place and only when needed.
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
    // The message is built before the call, even when the check holds. Whatever it reads from args
    // must therefore exist already, which is why the number of arguments is checked before any of
    // them is used.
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
      // `at` is the first argument not used yet. For [top calls week 10 all-callers] it goes from
      // 3 to 4, the number of arguments, and the check at the end passes; any other fourth word
      // leaves it at 3 and is refused.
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
      // The figure may be left out, and the list then keeps the one it was made with.
      if (at < args.size()) {
        const auto figure = figureNamed(args[at]);
        need(figure.has_value(),
             "the figure is " + figures + " (not " + std::string(args[at]) + ")");
        list.figure = *figure;
        ++at;
      }
    }
    // The message looks at args[at] only if there is such an argument, since it is built in the
    // good case too.
    need(at == args.size(),
         "nothing more (not " + std::string(at < args.size() ? args[at] : "") + ")");
    layout_.lists.push_back(std::move(list));
    layout_.needsStatistics = true;
    where_ = whereOf(kind);
    // Points at the list as stored, not at the local one, which has been moved from and ends with
    // this call.
    part_ = &layout_.lists.back().oddRow;
  }

  // Text that follows text joins the same piece, across lines and doubled braces as well.
  // addField() relies on it: it looks at the last piece alone to see whether a board code is still
  // open before a field.
  void addText(std::string_view text) {
    if (!part_->empty() && !part_->back().isField) {
      part_->back().text += text;
    } else {
      part_->push_back({std::string(text), false, LayoutField::kName, {}, {}, false});
    }
  }

  // Doubled braces are tried first, from left to right. In "{{{x}" the first two give a literal
  // brace and the third opens the field x; in "{x}}}" the first closing brace ends the field and
  // the other two are a literal one.
  void readPieces(std::string_view line, int lineNumber) {
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if ((c == '{' || c == '}') && i + 1 < line.size() && line[i + 1] == c) {
        // Two bytes in the layout but one on the screen, so just one of them is measured and
        // added.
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
        // The first closing brace ends the field, so an opening one before it means a nested
        // field. This also rules out a width taken from another argument, as fmt's own nested
        // braces would allow.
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

  // For messages while a part is open. If it is neither [before] nor [after], part_ lies in the
  // last list, whose heading gives the name.
  std::string partName() const {
    if (part_ == &layout_.before) return "[before]";
    if (part_ == &layout_.after) return "[after]";
    const std::string_view heading = layout_.lists.back().heading;
    return "[" + lowerCase(wordsOf(heading.substr(1, heading.size() - 2)).front()) + "]";
  }

  void addField(std::string_view inside, int lineNumber, std::size_t column) {
    // The first colon splits the name from the format, so a format may have colons of its own:
    // "{NAME:%H:%M}" has the format "%H:%M". Without a colon the format is empty.
    const std::size_t colon = inside.find(':');
    const std::string_view name = inside.substr(0, colon);
    const std::string_view fieldFormat =
        colon == std::string_view::npos ? std::string_view() : inside.substr(colon + 1);
    const FieldName* known = fieldNamed(name);
    if (known == nullptr) {
      fail(
          lineNumber, column,
          "unknown field \"" + std::string(name) + "\" (the fields are " + knownFieldNames() + ")");
    }
    // Both messages refuse the field. The first is for one that belongs to a single call, where
    // the remedy is to move it into a [row] part; the second names the part that has no value for
    // it.
    if ((known->where & where_) == 0) {
      if (known->where == kRowPart || known->where == (kRowPart | kNodesPart) ||
          (where_ == kPlain && (known->where & kRowPart) != 0)) {
        fail(lineNumber, column,
             "the field \"" + std::string(name) + "\" is a call's, shown in a [row] part only");
      }
      fail(lineNumber, column,
           "the field \"" + std::string(name) + "\" has no value in a " + partName() + " part");
    }
    LayoutPiece piece{{},   true, known->field, std::string(fieldFormat), formatOf(fieldFormat),
                      false};
    std::size_t width = 0;
    // A bar's format is no format spec but its width, which must be given: "{bar:30}" counts as 30
    // columns.
    if (known->kind == FieldKind::kBar) {
      const std::optional<std::size_t> barWidth = countNamed(fieldFormat, kMaxFieldWidth);
      if (!barWidth) {
        fail(lineNumber, column, "the field \"bar\" takes its width in columns, as {bar:30}");
      }
      width = *barWidth;
    } else if (known->moment != Moment::kNone && fieldFormat.starts_with("%")) {
      piece.asDate = true;
      try {
        // The format is tried on a sample date or time, which gives the width and shows a bad
        // format while the layout is read, with its place, not later when a call is written.
        width = formattedMoment(piece.format, known->moment,
                                known->moment == Moment::kDate ? "12-22-2026" : "13:05:10")
                    .size();
      } catch (const fmt::format_error& error) {
        fail(lineNumber, column,
             "bad date or time format \"" + std::string(fieldFormat) + "\" for \"" +
                 std::string(name) + "\": " + error.what());
      }
    } else {
      try {
        // Formatted with an empty value, so the result is the least width the format gives.
        width = formatted(piece.format, known->kind, {}).size();
      } catch (const fmt::format_error& error) {
        fail(lineNumber, column,
             "bad format spec \"" + std::string(fieldFormat) + "\" for \"" + std::string(name) +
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
    // In the other parts the same field does not set this flag.
    if (known->field == LayoutField::kCalls && where_ & (kPlain | kRowPart)) {
      layout_.showsCalls = true;
    }
    if (known->statistics) layout_.needsStatistics = true;
    part_->push_back(std::move(piece));
  }

  // What is read: the caller's bytes, or board_ after the conversion. They must outlive the
  // reading.
  std::string_view bytes_;
  std::string board_;  // the layout's bytes, when it was written in UTF-8
  const std::string& fileName_;
  Layout layout_;
  // The part being filled, null until [before] begins. It points into layout_, so it is of no use
  // once read() has moved the layout out.
  LayoutPart* part_ = nullptr;
  unsigned where_ = kPlain;
  bool seenBefore_ = false;
  bool seenAfter_ = false;
  int lineNumber_ = 0;
  // Columns taken by the current line so far, text and fields together.
  std::size_t lineColumns_ = 0;
  std::size_t codeBytes_ = 0;  // the bytes still to come of a board code
};

}  // namespace

Layout Layout::parse(std::string_view bytes, const std::string& fileName) {
  // The reader keeps only a view of the bytes and a reference to the name; both last for this one
  // call.
  return LayoutReader(bytes, fileName).read();
}

// To be called for the form the layout is about to be written in. `shows` tells whether that form
// displays a given control byte as a glyph; the first one it does not show, in file order, is
// reported with its place.
void Layout::refuseBytesNotShown(bool (*shows)(unsigned char), const std::string& fileName,
                                 std::string_view formName) const {
  for (const LayoutByte& b : controlBytes) {
    if (shows(b.byte)) continue;
    throw RunFailure(linePlace(fileName, b.line) + " column " + std::to_string(b.column),
                     "the byte " + std::to_string(b.byte) + " is a control that " +
                         std::string(formName) + " would act on, not show");
  }
}

}  // namespace talvenor::bulletin
