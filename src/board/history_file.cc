/*
 * Turns caller records into quoted history lines and back, and picks single fields out of such
 * lines without reading the whole record. Text passes through asWritten on its way out, so a field
 * holds no quote that could end it early. The line scanners rely on this when they find a field by
 * its quotes.
 */
#include "board/history_file.h"

#include <array>

#include "board/work_files.h"
#include "platform/run_failure.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

std::string withoutDoubleQuotes(std::string text) {
  for (char& c : text) c = HistoryFile::asWritten(c);
  return text;
}

// Fields are taken by position, so this order must stay that of the values in writeRecordLine.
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
  // Rows count from 1: row 1 takes sourceLines[0], and row 0 must stop here before row - 1 goes
  // negative.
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

std::string HistoryFile::recordLineOf(const CallerRecord& record) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  writeRecordLine(out, record);
  out.close();
  // Drops the two bytes of the line end.
  return bytes.substr(0, bytes.size() - 2);
}

bool HistoryFile::writesAs(std::string_view raw, std::string_view field) {
  if (raw.size() != field.size()) return false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only raw is mapped, so field must already be in its written form.
    if (asWritten(raw[i]) != field[i]) return false;
  }
  return true;
}

std::optional<std::string> HistoryFile::dateOf(std::string_view line) {
  std::size_t quote = 0;
  // Name, speed and node take two quotes each, so the seventh quote opens the date. A line with
  // fewer ends the loop at npos.
  for (int n = 0; n < 7 && quote != std::string_view::npos; ++n) {
    quote = line.find('"', n == 0 ? 0 : quote + 1);
  }
  if (quote == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find('"', quote + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(quote + 1, close - quote - 1));
}

std::optional<std::string> HistoryFile::timeOf(std::string_view line) {
  // A lone quote is too short to hold a field, and the size check also keeps size() - 2 from
  // wrapping below zero.
  if (line.size() < 2 || line.back() != '"') return std::nullopt;
  const std::size_t open = line.rfind('"', line.size() - 2);
  if (open == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(open + 1, line.size() - open - 2));
}

std::vector<std::string> HistoryFile::nonBlankLines(const std::string& historyBytes) {
  InputChannel in = InputChannel::fromBytes(historyBytes, SharedFiles::kHistory);
  std::vector<std::string> lines;
  while (!in.atEnd()) {
    const std::string line = in.readLine();
    // Leading blanks only decide whether the line counts as blank; a kept line loses just its
    // trailing ones.
    if (!text::trimLeading(line).empty()) lines.push_back(text::trimTrailing(line));
  }
  return lines;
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
    // Keeps the reason but names the place given by the caller, since the channel has moved on by
    // now.
    throw RunFailure(linePlace(file, line), failure.reason());
  }
}

}  // namespace talvenor
