#include "bulletin/history_json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "board/history_file.h"
#include "platform/run_failure.h"
#include "textio/cp437.h"
#include "textio/number_text.h"
#include "textio/text_ops.h"

namespace talvenor::bulletin {
namespace {

// A record's numbers are single-precision: a whole one is an integer, any
// other the decimal text the board itself would write, so 0.1 is 0.1 rather
// than the float's binary expansion.
nlohmann::ordered_json number(float v) {
  if (!std::isfinite(v)) return nullptr;
  if (std::trunc(v) == v && std::fabs(v) < 1e15f) return static_cast<long long>(v);
  const std::string text = numbers::numberText(std::fabs(v));
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return std::signbit(v) ? -value : value;
}

// The record of one line of the history, read field by field as the
// bulletin reads it; a line that gives other than exactly eleven fields is
// no record, so the fields of one line never run into the next.
// A failure names the line as "NAME line N" (no quotes around the name).
CallerRecord recordOfLine(std::string_view line, const std::string& name, int lineNumber) {
  InputChannel fields = InputChannel::fromBytes(std::string(line), name);
  try {
    CallerRecord record = HistoryFile::readRecord(fields);
    if (!fields.atEnd()) throw RunFailure("it goes on after the eleven fields of a record");
    return record;
  } catch (const RunFailure& failure) {
    throw RunFailure(linePlace(name, lineNumber) + " is not a history record", failure.reason());
  }
}

}  // namespace

bool nextHistoryRecord(InputChannel& history, CallerRecord& record, int linesBefore) {
  while (!history.atEnd()) {
    const int line = linesBefore + history.lineNumber();
    const InputChannel::LineView view = history.readLineView();
    if (view.overLimit) {
      throw RunFailure(linePlace(shownName(history.name()), line), InputChannel::kLineOverLimit);
    }
    // As the history update does when it loads the file.
    if (text::isBlank(view.text)) continue;
    record = recordOfLine(view.text, history.name(), line);
    return true;
  }
  return false;
}

std::vector<CallerRecord> historyRecords(InputChannel& history) {
  std::vector<CallerRecord> records;
  CallerRecord record;
  while (nextHistoryRecord(history, record)) records.push_back(std::move(record));
  return records;
}

void writeHistoryJson(InputChannel& history, ViewOutput& out) {
  // The array as nlohmann's dump(2) writes it whole: each object dumped on
  // its own is the same text one level further in.
  CallerRecord r;
  bool first = true;
  while (nextHistoryRecord(history, r)) {
    const nlohmann::ordered_json object = {
        {"name", cp437TextToUtf8(r.name)}, {"speed", cp437TextToUtf8(r.speed)},
        {"node", cp437TextToUtf8(r.node)}, {"date", cp437TextToUtf8(r.date)},
        {"minutes", number(r.minutes)},    {"status", cp437TextToUtf8(r.status)},
        {"uploads", number(r.uploads)},    {"downloads", number(r.downloads)},
        {"messages", number(r.messages)},  {"city", cp437TextToUtf8(r.city)},
        {"time", cp437TextToUtf8(r.time)},
    };
    std::string& bytes = out.bytes();
    bytes += first ? "[\n  " : ",\n  ";
    first = false;
    // A string's line ends are escaped: every line end of the dump is one
    // of its own.
    for (const char c : object.dump(2)) {
      bytes += c;
      if (c == '\n') bytes += "  ";
    }
    out.spill();
  }
  out.bytes() += first ? "[]\n" : "\n]\n";
  out.finish();
}

std::string historyJson(InputChannel& history) {
  ViewOutput out = ViewOutput::whole();
  writeHistoryJson(history, out);
  return out.text();
}

}  // namespace talvenor::bulletin
