#include "scan/logon_line_parser.h"

#include <string>
#include <utility>

#include "platform/run_failure.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The cuts are views into the line: a parse copies nothing until it sets
// the fields.
using text::textEquals;
using text::textLength;
using text::toIndex;
using text::toNumber;
using text::in_place::charsAt;
using text::in_place::firstChars;
using text::in_place::lastChars;
using text::in_place::trimLeading;
using text::in_place::trimTrailing;

// The leading marks: ")" and the ten digits (isLeadingMark below).

// Only the node passes and the cut of the name text can ask for a negative
// count: the node passes on a line of fewer than 22 characters with no
// digit from column 19 on, the cut on a line of 20 characters that ends
// with the node. The failures say so in the board's terms.
constexpr std::string_view kTooShortForNode =
    "logon line too short: no node number in columns 19 to 21";
constexpr std::string_view kTooShortForName =
    "logon line too short: it ends with the node at column 20, before any name";

// The last character is one of the ten digits; an empty text has none.
bool lastCharIsDigit(std::string_view t) {
  return !t.empty() && t.back() >= '0' && t.back() <= '9';
}

// 3 and 4. The node text, four characters from column 19, after four
// passes that each drop the last character unless it is a digit. k is kept
// apart and goes on down past an empty text, so a line that runs out of
// characters fails here.
std::string_view nodeText(std::string_view line) {
  std::string_view node = charsAt(line, 19, 4);
  float k = toNumber(textLength(node));
  for (int pass = 1; pass <= 4; ++pass) {
    if (!lastCharIsDigit(node)) {
      k = k - 1;
      node = firstChars(node, toIndex(k));
    }
  }
  return node;
}

// 5. A three-digit node keeps its last two digits; one digit gets a space.
std::string nodeLengthRules(std::string_view node) {
  if (textLength(node) == 3) node = lastChars(node, 2);
  if (textLength(node) == 1) return text::joinText(" ", node);
  return std::string(node);
}

// 7. The name text: the window of columns 20 to 62.
std::string_view nameWindow(std::string_view line) { return charsAt(line, 20, 43); }

// 8. Six leading-mark passes compare the first j characters with single
// characters, so only a one-character window matches more than once; m
// drops once per match. Pass j takes the first j characters, which are one
// character only when j is 1 or the window is that long: past the first
// pass, a longer window matches nothing, and a window of one character
// matches in all six passes or in none.
bool isLeadingMark(char c) { return c == ')' || (c >= '0' && c <= '9'); }

float leadingMarkCount(std::string_view window) {
  float m = toNumber(textLength(window));
  if (window.empty() || !isLeadingMark(window.front())) return m;
  const int matches = window.size() == 1 ? 6 : 1;
  for (int j = 1; j <= matches; ++j) m = m - 1;
  return m;
}

// 9. Cut and trim: the last m characters, without leading and trailing
// spaces. A window of one ")" or digit leaves m at -5, which fails.
std::string_view cutAndTrim(std::string_view window, float m) {
  return trimTrailing(trimLeading(lastChars(window, toIndex(m))));
}

// 10 and 11. Four close-mark passes over the cut name; m stays its length
// from before them, so a second match drops fewer characters than its
// column. What is left is the cleaned text.
std::string_view closeMarkPasses(std::string_view name, float m) {
  for (int j = 1; j <= 4; ++j) {
    if (textEquals(charsAt(name, j, 1), ")")) name = lastChars(name, toIndex(m - toNumber(j)));
  }
  return name;
}

// 12. Open search: the count before the first "(" among the first m
// characters; m itself when there is none.
float openSearch(std::string_view cleaned, float m) {
  const int limit = toIndex(m);
  if (limit <= 0) return m;
  const std::size_t open = cleaned.substr(0, static_cast<std::size_t>(limit)).find('(');
  return open == std::string_view::npos ? m : toNumber(static_cast<int>(open));
}

// 14. Name: the text before the first "(", trimmed on both sides.
std::string_view nameText(std::string_view cleaned, float m) {
  return trimLeading(trimTrailing(firstChars(cleaned, toIndex(m))));
}

// 15. Speed: eight characters after the "(", cut at ")", one final "E"
// removed.
std::string_view speedText(std::string_view cleaned, float m) {
  std::string_view speed = charsAt(cleaned, toIndex(m + 2), 8);
  float s = toNumber(textLength(speed));
  // The count before the first ")" of the eight.
  const std::size_t close = speed.find(')');
  if (close != std::string_view::npos) s = toNumber(static_cast<int>(close));
  speed = firstChars(speed, toIndex(s));
  if (textEquals(lastChars(speed, 1), "E")) speed = firstChars(speed, toIndex(s - 1));
  return speed;
}

// 16. City: what follows the second ")", without leading spaces.
std::string_view cityText(std::string_view cleaned) {
  float c = toNumber(textLength(cleaned));
  const std::size_t first = cleaned.find(')');
  const std::size_t second = first == std::string_view::npos ? first : cleaned.find(')', first + 1);
  if (second != std::string_view::npos) c = c - toNumber(static_cast<int>(second + 1));
  return trimLeading(lastChars(cleaned, toIndex(c)));
}

// The node passes of steps 3 and 4 counted without cutting: whether k
// would go below 0.
bool nodePassesRunOut(std::string_view line) {
  std::string_view node = charsAt(line, 19, 4);
  for (int pass = 1; pass <= 4; ++pass) {
    if (!lastCharIsDigit(node)) {
      if (node.empty()) return true;
      node.remove_suffix(1);
    }
  }
  return false;
}

}  // namespace

namespace {

// Steps 7 to 12: the cleaned text and the count before its first "(".
std::pair<std::string_view, float> cleanedText(std::string_view line) {
  const std::string_view window = nameWindow(line);
  const std::string_view name = cutAndTrim(window, leadingMarkCount(window));
  const float m = toNumber(textLength(name));
  const std::string_view cleaned = closeMarkPasses(name, m);
  return {cleaned, openSearch(cleaned, m)};
}

}  // namespace

void LogonLineParser::parse(std::string_view line, CallerRecord& call) {
  // 1. The scan has shown the PROCESSING screen before this.
  if (const std::optional<std::string_view> failure = check(line)) {
    throw RunFailure(std::string(*failure));
  }
  // 2. Date.
  const std::string_view date = firstChars(line, 8);
  // 3 to 5. Node.
  const std::string node = nodeLengthRules(nodeText(line));
  // 6. Time.
  const std::string_view time = charsAt(line, 11, 5);
  // 7 to 12. The cleaned text and the open search.
  const auto [cleaned, open] = cleanedText(line);
  // 13 to 16. The speed and the city are cut from copies of the cleaned
  // text, which the views already are.
  const std::string_view callerName = nameText(cleaned, open);
  const std::string_view speed = speedText(cleaned, open);
  const std::string_view city = cityText(cleaned);
  // The fields change only once the whole line is taken.
  call.date = date;
  call.node = node;
  call.time = time;
  call.name = callerName;
  call.speed = speed;
  call.city = city;
}

void LogonLineParser::parseCaller(std::string_view line, CallerOfLine& caller) {
  if (const std::optional<std::string_view> failure = check(line)) {
    throw RunFailure(std::string(*failure));
  }
  caller.date = firstChars(line, 8);
  caller.node = nodeLengthRules(nodeText(line));
  caller.time = charsAt(line, 11, 5);
  const auto [cleaned, open] = cleanedText(line);
  caller.name = nameText(cleaned, open);
}

std::optional<std::string_view> LogonLineParser::check(std::string_view line) {
  // A line of 22 characters or more has a node text of four characters,
  // which four passes cannot use up, and a name window of more than one
  // character, which the leading-mark passes cannot bring below 0: neither
  // step can fail, and nearly every logon line is such a line.
  if (line.size() >= 22) return std::nullopt;
  // No node text at all: the first pass takes k below 0.
  if (line.size() < 19) return kTooShortForNode;
  if (nodePassesRunOut(line)) return kTooShortForNode;
  if (leadingMarkCount(nameWindow(line)) < 0) return kTooShortForName;
  return std::nullopt;
}

}  // namespace talvenor
