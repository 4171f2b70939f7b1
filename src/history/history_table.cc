/*
 * Replays the history update on a linked list of lines and a map from each line's text to its
 * places in that list, so removing a line needs no search. Bytes that fail linesInForm stay raw
 * and go through HistoryUpdater until its result passes. While asFound_ is set, reset and
 * holdsFound return at once, so code that changes the held lines must clear it.
 */
#include "history/history_table.h"

#include <optional>
#include <string_view>

#include "board/history_file.h"
#include "history/history_updater.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The lines of a history in the table's form, or nothing.
std::optional<std::vector<std::string>> linesInForm(std::string_view bytes, int callerCount) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = bytes.substr(at, end - at);
    // The blank test comes first because back() needs a non-empty line. The explicit length 4
    // keeps the NUL in the search set, where a plain literal would end.
    if (text::in_place::trimLeading(line).empty() || line.back() == ' ' ||
        line.find_first_of(std::string_view("\r\n\x1a\0", 4)) != std::string_view::npos) {
      return std::nullopt;
    }
    lines.emplace_back(line);
    at = end + 2;
  }
  if (lines.size() > static_cast<std::size_t>(callerCount)) return std::nullopt;
  return lines;
}

}  // namespace

HistoryTable::HistoryTable(std::string foundBytes, const RunConfig& config)
    : config_(config),
      callerCount_(HistoryUpdater::listBound(config) - 1),
      found_(std::move(foundBytes)) {
  if (std::optional<std::vector<std::string>> lines = linesInForm(found_, callerCount_)) {
    foundInForm_ = true;
    foundLines_ = std::move(*lines);
  }
  // The flag starts out true, and reset would then return without loading anything.
  asFound_ = false;
  reset();
}

void HistoryTable::load(const std::vector<std::string>& lines) {
  lines_.clear();
  copies_.clear();
  repeated_.clear();
  for (const std::string& line : lines) append(line);
}

void HistoryTable::append(const std::string& line) {
  const auto added = lines_.insert(lines_.end(), line);
  Copies& copies = copies_[line];
  copies.at.push_back(added);
  // Testing for exactly 2 avoids listing the line again as its copies grow to 3 or more.
  if (copies.size() == 2) repeated_.push_back(line);
}

void HistoryTable::dropOldest() {
  const auto oldest = lines_.begin();
  const auto copies = copies_.find(*oldest);
  Copies& held = copies->second;
  // The list and each line's places grow only at the end, so the oldest line is the first held
  // copy of its text.
  held.first = held.first + 1;
  if (held.size() == 0) {
    copies_.erase(copies);
  } else if (held.first * 2 > held.at.size()) {
    // Compacts once more than half the places are dropped, so fewer move than go: with 5 places
    // and first at 3, 2 move.
    held.at.erase(held.at.begin(), held.at.begin() + static_cast<std::ptrdiff_t>(held.first));
    held.first = 0;
  }
  lines_.erase(oldest);
}

bool HistoryTable::removeRepeats() {
  bool removed = false;
  for (const std::string& line : repeated_) {
    const auto copies = copies_.find(line);
    // The line may have left the table through dropOldest since it was listed.
    if (copies == copies_.end()) continue;
    Copies& held = copies->second;
    while (held.size() > 1) {
      lines_.erase(held.at.back());
      held.at.pop_back();
      removed = true;
    }
  }
  repeated_.clear();
  return removed;
}

void HistoryTable::record(const CallerRecord& call) {
  if (raw_) {
    asFound_ = false;
    // Once in the table's form, the table takes the next calls itself.
    rawBytes_ = HistoryUpdater::recordInMemory(std::move(rawBytes_), call, config_);
    if (std::optional<std::vector<std::string>> lines = linesInForm(rawBytes_, callerCount_)) {
      raw_ = false;
      rawBytes_.clear();
      load(*lines);
    }
    return;
  }
  record(HistoryFile::recordLineOf(call), HistoryUpdater::isExcluded(call, config_));
}

void HistoryTable::record(const std::string& line, bool excluded) {
  // Taken before repeats go, as in trimToWindow, where an emptied repeat still takes up its slot:
  // with a caller count of 3, A B B and a new call C give A B, then A B C, then B C.
  const bool full = lines_.size() == static_cast<std::size_t>(callerCount_);
  if (excluded) {
    asFound_ = false;
    append(line);
    if (full) dropOldest();
    return;
  }
  const bool held = copies_.count(line) != 0;
  // A repeat of a line held changes nothing, and the table is still what
  // it was.
  if (removeRepeats()) asFound_ = false;
  if (held) return;
  asFound_ = false;
  append(line);
  if (full) dropOldest();
}

void HistoryTable::reset() {
  if (asFound_) return;
  asFound_ = true;
  if (foundInForm_) {
    raw_ = false;
    load(foundLines_);
  } else {
    raw_ = true;
    rawBytes_ = found_;
    load({});
  }
}

void HistoryTable::clear() {
  // The found history is forgotten too, so a later reset returns to the empty table.
  found_.clear();
  rawBytes_.clear();
  foundInForm_ = true;
  foundLines_.clear();
  raw_ = false;
  load({});
  asFound_ = true;
}

bool HistoryTable::holdsFound() {
  if (asFound_) return true;
  if (raw_ || !foundInForm_ || lines_.size() != foundLines_.size()) return false;
  // Newest first: a table that differs mostly does so at its newest lines.
  auto held = lines_.rbegin();
  for (auto found = foundLines_.rbegin(); found != foundLines_.rend(); ++found, ++held) {
    if (*held != *found) return false;
  }
  asFound_ = true;
  return true;
}

std::string HistoryTable::bytes() const {
  if (raw_) return rawBytes_;
  std::string bytes;
  for (const std::string& line : lines_) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace talvenor
