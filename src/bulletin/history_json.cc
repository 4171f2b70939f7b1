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
CallerRecord recordOfLine(const std::string& line, const std::string& place) {
  InputChannel fields = InputChannel::fromBytes(line, place);
  try {
    const CallerRecord record = HistoryFile::readRecord(fields);
    if (!fields.atEnd()) throw RunFailure("it goes on after the eleven fields of a record");
    return record;
  } catch (const RunFailure& failure) {
    throw RunFailure(place + " is not a history record", failure.reason());
  }
}

}  // namespace

std::vector<CallerRecord> historyRecords(InputChannel& history) {
  std::vector<CallerRecord> records;
  while (!history.atEnd()) {
    const std::string place = linePlace(history.name(), history.lineNumber());
    const std::string line = history.readLine();
    // As the history update does when it loads the file.
    if (text::isBlank(line)) continue;
    records.push_back(recordOfLine(line, place));
  }
  return records;
}

std::string historyJson(InputChannel& history) {
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const CallerRecord& r : historyRecords(history)) {
    records.push_back({
        {"name", cp437TextToUtf8(r.name)},
        {"speed", cp437TextToUtf8(r.speed)},
        {"node", cp437TextToUtf8(r.node)},
        {"date", cp437TextToUtf8(r.date)},
        {"minutes", number(r.minutes)},
        {"status", cp437TextToUtf8(r.status)},
        {"uploads", number(r.uploads)},
        {"downloads", number(r.downloads)},
        {"messages", number(r.messages)},
        {"city", cp437TextToUtf8(r.city)},
        {"time", cp437TextToUtf8(r.time)},
    });
  }
  return records.dump(2) + "\n";
}

}  // namespace talvenor::bulletin
