/*
 * Turns one call into a line of eleven fields and back. Writing swaps double quotes for
 * apostrophes in the seven text fields; reading takes the fields in the same order, and a failure
 * on the way is thrown again under the place of the record. The row lookup supplies the history
 * line that can be given as that place.
 */
#include "board/history_file.h"

#include <algorithm>
#include <array>

#include "platform/run_failure.h"

namespace talvenor {
namespace {

std::string withoutDoubleQuotes(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

// The order must match the value list in writeRecordLine, since fields are told apart by position
// alone.
CallerRecord readFields(InputChannel& in) {
  CallerRecord r;
  r.name = in.readTextField();
  r.speed = in.readTextField();
  r.node = in.readTextField();
  r.date = in.readTextField();
  r.minutes = in.readNumberField();
  r.status = in.readTextField();
  r.uploads = in.readNumberField();
  r.downloads = in.readNumberField();
  r.messages = in.readNumberField();
  r.city = in.readTextField();
  r.time = in.readTextField();
  return r;
}

}  // namespace

std::optional<int> HistoryListing::historyLineOf(int row) const {
  if (!historyRewritten || row < 1 || static_cast<std::size_t>(row) > sourceLines.size()) {
    return std::nullopt;
  }
  return sourceLines[static_cast<std::size_t>(row - 1)];
}

void HistoryFile::writeRecordLine(OutputChannel& out, const CallerRecord& r) {
  const std::string name = withoutDoubleQuotes(r.name);
  const std::string speed = withoutDoubleQuotes(r.speed);
  const std::string node = withoutDoubleQuotes(r.node);
  const std::string date = withoutDoubleQuotes(r.date);
  const std::string status = withoutDoubleQuotes(r.status);
  const std::string city = withoutDoubleQuotes(r.city);
  const std::string time = withoutDoubleQuotes(r.time);
  const std::array<OutputChannel::RecordValue, 11> values = {
      name, speed, node, date, r.minutes, status, r.uploads, r.downloads, r.messages, city, time};
  out.writeRecord(values);
}

CallerRecord HistoryFile::readRecord(InputChannel& in) {
  // A record cut short fails on the line after it; the sysop looks for the
  // line where the record starts.
  return readRecord(in, shownName(in.name()), in.lineNumber());
}

CallerRecord HistoryFile::readRecord(InputChannel& in, std::string_view file, int line) {
  try {
    return readFields(in);
  } catch (const RunFailure& failure) {
    // Keeps the reason and replaces only the place.
    throw RunFailure(linePlace(file, line), failure.reason());
  }
}

}  // namespace talvenor
