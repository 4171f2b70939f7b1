/*
 * Turns a parsed layout and the facts of one run into bytes, handed piece by piece to a callback.
 * The layout's opening part comes first, then its lists in their order, then its closing part,
 * through one LayoutWriter that keeps the column count and the output position from part to part.
 * Text gathers in the writer's buffer with the spans that came from callers, and a flush shows
 * those spans by the board's rule before it passes the bytes on. Rows are flushed one at a time,
 * while a statistics list is gathered whole first, because its bars need the greatest value.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/board_codes.h"
#include "board/date_colour.h"
#include "bulletin/layout.h"
#include "bulletin/layout_fields.h"
#include "bulletin/layout_format.h"
#include "platform/run_failure.h"
#include "textio/text_ops.h"

namespace talvenor::bulletin {
namespace {

// One line of a list: a history row's call, or a statistics line's
// figures and names.
struct ListLine {
  // Set for a history row only; a statistics line and the parts outside the lists leave it null,
  // so readers of fields check it or rely on the parser to keep call fields in [row] parts.
  const CallerRecord* record = nullptr;
  const StatFigures* figures = nullptr;
  const CallerStats* caller = nullptr;
  std::string_view node;
  int hour = 0;
  std::string day;
  // The line's own figure and the greatest in its list, which together give the share of a bar
  // that is filled.
  double barValue = 0;
  double barMost = 0;
};

// Gathers output in out_ and notes in callerSpans_ which bytes of it came from callers. Any number
// of write calls may come before a flush, and what is written after the last flush never reaches
// the callback.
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
        // The format of a bar is its bare width, which std::stoul needs as a number: it throws on
        // an empty text.
        out_ += barOf(line.barValue, line.barMost, std::stoul(piece.fieldFormat));
        keepWithinWidth(start);
        continue;
      }
      // The value is asked for in every kind at once, and the field's kind then picks one. The
      // lookups therefore need an answer for fields that are not theirs.
      const FieldValue value{textOf(piece.field, line), numberOf(piece.field, line.record), row,
                             figureOf(piece.field, line)};
      // In a statistics list the counts are the line's figures.
      const bool isFigure = field.kind == FieldKind::kFigure ||
                            (line.figures != nullptr && field.kind == FieldKind::kNumber) ||
                            piece.field == LayoutField::kHour;
      // Only undated text can take the short way past {fmt}; a null here sends the piece to one of
      // the branches below.
      const PlainTextFormat* plain =
          field.kind == FieldKind::kText && !piece.asDate ? plainFormatOf(piece) : nullptr;
      if (plain != nullptr) {
        appendPlainText(out_, *plain, value.text);
      } else if (piece.asDate) {
        appendAsBytes(out_, formattedMoment(piece.format, field.moment, value.text));
      } else {
        shown_.clear();
        if (isFigure && piece.field == LayoutField::kHour) {
          // The hour is a whole number to its format, so {hour:02} makes 9 into "09".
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

  // The plain form of a text field's fieldFormat, found once; none where {fmt}
  // must do it.
  const PlainTextFormat* plainFormatOf(const LayoutPiece& piece) {
    // The key is the piece's address, so the layout must stay in place and unchanged as long as
    // the writer lives.
    auto found = plainFormats_.find(&piece);
    if (found == plainFormats_.end())
      found = plainFormats_.emplace(&piece, plainTextFormat(piece.fieldFormat)).first;
    // A format that is not plain is kept as an empty optional, so it is not read again for the
    // next row. The pointer stays good as the map grows, since unordered_map does not move its
    // elements.
    return found->second ? &*found->second : nullptr;
  }

  // Where the whole output holds the records' bytes, counted from its
  // start, is told to `recordSpans` as each part is flushed.
  void tellRecordSpans(std::vector<board_codes::CallerSpan>* recordSpans) {
    // Must come before the first flush, or the spans of the parts flushed earlier are missing.
    // Null turns the telling off.
    recordSpans_ = recordSpans;
  }

  // What was written since, its caller text shown by the board's rule,
  // to `out`.
  void flush(const std::function<void(std::string_view)>& out) {
    // This waits for the flush because a code can form across pieces, such as a field's "@"
    // followed by the layout's "X1F". The spans are used again just below, so the bytes must keep
    // their places.
    board_codes::showCallerText(out_, callerSpans_);
    if (recordSpans_ != nullptr) {
      for (const auto& [first, second] : callerSpans_) {
        recordSpans_->emplace_back(flushed_ + first, flushed_ + second);
      }
    }
    // Counted before the buffer is emptied: with 100 bytes flushed earlier, a span from 5 to 8 is
    // told as 105 to 108.
    flushed_ += out_.size();
    out(out_);
    out_.clear();
    callerSpans_.clear();
  }

 private:
  // The layout's own text: a line end starts the count again, a board code
  // takes no column.
  void countColumns(std::string_view text) {
    // Goes byte by byte, handing screenColumns the rest of the text as well, so that it can look
    // ahead from the byte it judges. A carriage return is passed over, and the line feed after it
    // sets the count back.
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
    // With a width of 4 and "1|" already on the line, the room is 2 and "ANN" is cut to "AN". A
    // line already at or past the width leaves no room, and the test keeps the unsigned
    // subtraction from wrapping.
    const std::size_t room = width_ > lineColumns_ ? width_ - lineColumns_ : 0;
    if (out_.size() - start > room) out_.resize(start + room);
    lineColumns_ += out_.size() - start;
    // A field ends any board code the layout's text had begun, so the next text is counted afresh.
    codeBytes_ = 0;
  }

  // Needs gathered statistics: renderLayout refuses a layout that needs them when there are none.
  const LogStatistics& statistics() const { return *facts_.statistics; }

  // The view points into the record, the facts, the statistics or the line itself, so it must be
  // used while those live. Fields that are not text give an empty view.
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
        // A date without a colour, such as "1X-XX", gives a null code, which a string_view cannot
        // be made from.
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
        // A top list already has its caller; a history row finds its own by name, and a name the
        // statistics do not know shows as empty.
        const CallerStats* caller =
            line.caller != nullptr ? line.caller : statistics().caller(r->name);
        if (caller == nullptr) return "";
        // The stored date and time are arrays of fixed length, so the view takes its length from
        // the array and not from a closing zero.
        return field == LayoutField::kFirstDate
                   ? std::string_view(caller->firstDate.data(), caller->firstDate.size())
                   : std::string_view(caller->firstTime.data(), caller->firstTime.size());
      }
      case LayoutField::kDay: return line.day;
      default: return {};
    }
  }

  // A missing record counts as zeros. The calls field comes from the facts and needs no record, so
  // it works in the opening and closing parts too.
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
    // The log's totals are looked up before the line's figures, because they can stand in a part
    // that has no line. The pointer is followed only for fields that show such totals.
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
    // Outside a statistics list the line has no figures, and minutes or uploads are then read by
    // numberOf.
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
  std::unordered_map<const LayoutPiece*, std::optional<PlainTextFormat>> plainFormats_;
  const std::size_t width_;
  std::size_t lineColumns_ = 0;
  std::size_t codeBytes_ = 0;
  std::size_t flushed_ = 0;  // the bytes flushed before out_
  std::vector<board_codes::CallerSpan>* recordSpans_ = nullptr;
  std::string out_;
  // Offsets into out_, so they must be emptied together with it.
  std::vector<board_codes::CallerSpan> callerSpans_;
};

// Whether a call is a caller's first in the log.
bool isFirstCall(const CallerRecord& record, const LogStatistics* statistics) {
  // Without statistics no call counts as a first one, and the row falls back to its other parts.
  if (statistics == nullptr) return false;
  const CallerStats* caller = statistics->caller(record.name);
  // The match is by date and time, so two calls of one caller with the same stamp get the same
  // answer.
  return caller != nullptr && caller->isFirstCall(record.date, record.time);
}

void writeRows(LayoutWriter& writer, const LayoutList& list, const LayoutFacts& facts,
               const LayoutRows& rows, const std::function<void(std::string_view)>& out) {
  // If the run's date cannot be read this is empty, and a list of today's calls then shows no row.
  const std::optional<long> today = dayOfRunDate(facts.renderDate);
  int row = 0;
  // Each return of true asks for the next call, also after one that the list leaves out.
  rows([&](const CallerRecord& record) {
    if (list.node &&
        text::in_place::trimLeading(record.node) != text::in_place::trimLeading(*list.node)) {
      return true;
    }
    if (list.todayOnly && (!today || dayOfLogDate(record.date) != today)) return true;
    // Counted after the filters, so the numbers shown have no gaps and odd and even alternate over
    // the rows shown. A row with a part of its own still uses up a number.
    ++row;
    const LayoutPart* part = row % 2 == 1 ? &list.oddRow : &list.evenRow;
    // A first call wins over an abnormal end when a call is both.
    if (list.firstCallRow && isFirstCall(record, facts.statistics)) {
      part = &*list.firstCallRow;
    } else if (list.abnormalRow && record.status == "A") {
      part = &*list.abnormalRow;
    }
    ListLine line;
    line.record = &record;
    writer.write(*part, line, row);
    // Flushing for each row keeps no more than one row in memory, however long the log is.
    writer.flush(out);
    return true;
  });
}

// Works in three passes: gather the lines, find the greatest figure, write. The lines point into
// the statistics, which must not change meanwhile.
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
      // All 24 hours get a line, also those without a call.
      for (int hour = 0; hour < 24; ++hour) {
        ListLine line;
        line.hour = hour;
        line.figures = &s.hours[static_cast<std::size_t>(hour)][list.period];
        lines.push_back(line);
      }
      break;
    case ListKind::kDays: {
      const std::optional<long> today = dayOfRunDate(s.today);
      // Runs from the oldest day to today: a count of 3 gives 2, 1 and 0 days back. Testing before
      // the decrement lets the unsigned counter stop at zero.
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
  // Stays 0 when the list is empty or all its figures are zero, so barOf must take a greatest
  // value of 0.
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

// The list of record spans may be null. The rows are gone through again for each [row] list, so
// `rows` must be able to start over.
void renderLayout(const Layout& layout, const LayoutFacts& facts, const LayoutRows& rows,
                  const std::function<void(std::string_view)>& out,
                  std::vector<board_codes::CallerSpan>* recordSpans) {
  // Thrown before anything is written, so the callback never gets half a layout for this reason.
  if (layout.needsStatistics && facts.statistics == nullptr) {
    throw RunFailure("the layout shows statistics of the caller log, and none were gathered");
  }
  // One writer serves the whole output: a line may run from one part into the next, and the span
  // offsets count from the very start.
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

// Gathers the pieces in one string and takes its calls from the facts. The spans told are then
// offsets into the string returned.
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
