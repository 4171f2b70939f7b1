#include "view/history_json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "board/history_file.h"
#include "textio/cp437.h"
#include "textio/number_text.h"

namespace talvenor::view {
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

}  // namespace

std::string historyJson(InputChannel& history) {
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  while (!history.atEnd()) {
    const CallerRecord r = HistoryFile::readRecord(history);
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

}  // namespace talvenor::view
