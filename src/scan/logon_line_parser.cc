#include "scan/logon_line_parser.h"

#include <string>
#include <utility>

#include "platform/run_failure.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The cuts are views into the line: a parse copies nothing until it sets
// the fields. Counts and columns are whole numbers of characters; a count
// that would go below 0 is what check() finds first.

// Only the node passes and the cut of the name text can ask for a negative
// count: the node passes on a line of fewer than 22 characters with no
// digit from column 19 on, the cut on a line of 20 characters that ends
// with the node. The failures say so in the board's terms.
constexpr std::string_view kTooShortForNode =
    "logon line too short: no node number in columns 19 to 21";
constexpr std::string_view kTooShortForName =
    "logon line too short: it ends with the node at column 20, before any name";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `count` characters from column `column` (the first is 1), fewer where the
// text ends; nothing when it ends before that column.
std::string_view columns(std::string_view t, std::size_t column, std::size_t count) {
  if (column > t.size()) return {};
  return t.substr(column - 1, count);
}

// The last `count` characters, the whole text when it is no longer.
std::string_view lastOf(std::string_view t, std::size_t count) {
  return count >= t.size() ? t : t.substr(t.size() - count);
}

// The node text: four characters from column 19, after four passes that
// each drop the last character unless it is a digit. A pass that finds
// nothing left to drop is one the line runs out in: `ranOut`.
std::string_view nodeText(std::string_view line, bool& ranOut) {
  std::string_view node = columns(line, 19, 4);
  ranOut = false;
  for (int pass = 1; pass <= 4; ++pass) {
    if (node.empty()) {
      ranOut = true;
      return node;
    }
    if (!isDigit(node.back())) node.remove_suffix(1);
  }
  return node;
}

// A three-digit node keeps its last two digits; one digit gets a space.
void nodeLengthRules(std::string_view node, std::string& into) {
  if (node.size() == 3) node.remove_prefix(1);
  if (node.size() == 1) {
    into.assign(1, ' ');
    into += node;
    return;
  }
  into.assign(node);
}

// The name text: the window of columns 20 to 62.
std::string_view nameWindow(std::string_view line) { return columns(line, 20, 43); }

// The leading-mark passes: six passes compare the first j characters with
// ")" and each digit, so only a one-character window matches more than
// once; the count drops once per match. Pass j takes the first j
// characters, which are one character only when j is 1 or the window is
// that long: past the first pass, a longer window matches nothing, and a
// window of one character matches in all six passes or in none. Below 0
// (a window of one ")" or digit: -5) the cut cannot be made.
bool isLeadingMark(char c) { return c == ')' || isDigit(c); }

long leadingMarkCount(std::string_view window) {
  const auto m = static_cast<long>(window.size());
  if (window.empty() || !isLeadingMark(window.front())) return m;
  return m - (window.size() == 1 ? 6 : 1);
}

// The cut and trim: the last m characters, without leading and trailing
// spaces.
std::string_view cutAndTrim(std::string_view window, std::size_t m) {
  return text::in_place::trimTrailing(text::in_place::trimLeading(lastOf(window, m)));
}

// The close-mark passes over the cut name, at its columns 1 to 4: a ")"
// there keeps the last (m - column) characters, m staying the length from
// before the passes, so a second match drops fewer characters than its
// column. What is left is the cleaned text.
std::string_view closeMarkPasses(std::string_view name) {
  const std::size_t m = name.size();
  for (std::size_t j = 1; j <= 4; ++j) {
    if (name.size() >= j && name[j - 1] == ')') name = lastOf(name, m - j);
  }
  return name;
}

// The open search: the count before the first "(" among the first m
// characters; m itself when there is none.
std::size_t openSearch(std::string_view cleaned, std::size_t m) {
  const std::size_t open = cleaned.substr(0, m).find('(');
  return open == std::string_view::npos ? m : open;
}

// The cleaned text and the count before its first "(".
std::pair<std::string_view, std::size_t> cleanedText(std::string_view line) {
  const std::string_view window = nameWindow(line);
  const std::string_view name =
      cutAndTrim(window, static_cast<std::size_t>(leadingMarkCount(window)));
  const std::string_view cleaned = closeMarkPasses(name);
  return {cleaned, openSearch(cleaned, name.size())};
}

// The name: the text before the first "(", trimmed on both sides.
std::string_view nameText(std::string_view cleaned, std::size_t open) {
  return text::in_place::trimLeading(text::in_place::trimTrailing(cleaned.substr(0, open)));
}

// The speed: eight characters after the "(", cut at ")", one final "E"
// removed.
std::string_view speedText(std::string_view cleaned, std::size_t open) {
  std::string_view speed = columns(cleaned, open + 2, 8);
  speed = speed.substr(0, speed.find(')'));
  if (!speed.empty() && speed.back() == 'E') speed.remove_suffix(1);
  return speed;
}

// The city: what follows the second ")", without leading spaces.
std::string_view cityText(std::string_view cleaned) {
  std::size_t c = cleaned.size();
  const std::size_t first = cleaned.find(')');
  const std::size_t second = first == std::string_view::npos ? first : cleaned.find(')', first + 1);
  if (second != std::string_view::npos) c -= second + 1;
  return text::in_place::trimLeading(lastOf(cleaned, c));
}

// The date and the time, by their columns.
std::string_view dateText(std::string_view line) { return line.substr(0, 8); }
std::string_view timeText(std::string_view line) { return columns(line, 11, 5); }

// The node as the record holds it, from a line check() has taken.
void nodeOf(std::string_view line, std::string& into) {
  bool ranOut = false;
  nodeLengthRules(nodeText(line, ranOut), into);
}

}  // namespace

void LogonLineParser::parse(std::string_view line, CallerRecord& call) {
  // The scan has shown the PROCESSING screen before this.
  if (const std::optional<std::string_view> failure = check(line)) {
    throw RunFailure(std::string(*failure));
  }
  std::string node;
  nodeOf(line, node);
  const auto [cleaned, open] = cleanedText(line);
  // The fields change only once the whole line is taken; the speed and the
  // city are cut from copies of the cleaned text, which the views already
  // are.
  call.date = dateText(line);
  call.node = std::move(node);
  call.time = timeText(line);
  call.name = nameText(cleaned, open);
  call.speed = speedText(cleaned, open);
  call.city = cityText(cleaned);
}

void LogonLineParser::parseCaller(std::string_view line, CallerOfLine& caller) {
  if (const std::optional<std::string_view> failure = check(line)) {
    throw RunFailure(std::string(*failure));
  }
  caller.date = dateText(line);
  nodeOf(line, caller.node);
  caller.time = timeText(line);
  const auto [cleaned, open] = cleanedText(line);
  caller.name = nameText(cleaned, open);
}

std::optional<std::string_view> LogonLineParser::check(std::string_view line) {
  // A line of 22 characters or more has a node text of four characters,
  // which four passes cannot use up, and a name window of more than one
  // character, which the leading-mark passes cannot bring below 0: neither
  // step can fail, and nearly every logon line is such a line.
  if (line.size() >= 22) return std::nullopt;
  bool ranOut = false;
  nodeText(line, ranOut);
  if (ranOut) return kTooShortForNode;
  if (leadingMarkCount(nameWindow(line)) < 0) return kTooShortForName;
  return std::nullopt;
}

}  // namespace talvenor
