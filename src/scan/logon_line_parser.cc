#include "scan/logon_line_parser.h"

#include <string_view>

#include "platform/run_failure.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

using text::charsAt;
using text::firstChars;
using text::joinText;
using text::lastChars;
using text::textEquals;
using text::textLength;
using text::toIndex;
using text::toNumber;
using text::trimLeading;
using text::trimTrailing;

// Views, so that a year of logon lines does not measure these texts anew
// for every comparison.
constexpr std::string_view kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
constexpr std::string_view kLeadingMarks[] = {")", "1", "2", "3", "4", "5",
                                              "6", "7", "8", "9", "0"};

bool lastCharIsDigit(const std::string& t) {
  const std::string last = lastChars(t, 1);
  for (const std::string_view digit : kDigits) {
    if (textEquals(last, digit)) return true;
  }
  return false;
}

}  // namespace

void LogonLineParser::parse(const std::string& line, CallerRecord& call) {
  // Only the node and the name passes can ask for a negative count; the
  // stop line says which.
  const char* field = "node";
  try {
    parseFields(line, call, field);
  } catch (const RunFailure& failure) {
    throw RunFailure(std::string("logon line too short for its ") + field + " (" + failure.what() +
                     ")");
  }
}

void LogonLineParser::parseFields(const std::string& line, CallerRecord& call, const char*& field) {
  // 1. The scan has shown the PROCESSING screen before this.

  // 2. Date.
  call.date = firstChars(line, 8);

  // 3. Node text: four characters from column 19.
  std::string node = charsAt(line, 19, 4);
  float k = toNumber(textLength(node));

  // 4. Four node passes: each drops the last character unless it is a
  // digit. k is kept apart and goes on down past an empty text, so a line
  // that runs out of characters stops the run here.
  for (int pass = 1; pass <= 4; ++pass) {
    if (!lastCharIsDigit(node)) {
      k = k - 1;
      node = firstChars(node, toIndex(k));
    }
  }

  // 5. A three-digit node keeps its last two digits; one digit gets a space.
  if (textLength(node) == 3) node = lastChars(node, 2);
  if (textLength(node) == 1) node = joinText(" ", node);
  call.node = node;

  // 6. Time.
  call.time = charsAt(line, 11, 5);

  // 7. Name text: the window of columns 20 to 62.
  field = "name and speed";
  std::string name = charsAt(line, 20, 43);
  float m = toNumber(textLength(name));

  // 8. Six leading-mark passes compare the first j characters with single
  // characters, so only a one-character window matches more than once.
  for (int j = 1; j <= 6; ++j) {
    const std::string first = firstChars(name, j);
    for (const std::string_view mark : kLeadingMarks) {
      if (textEquals(first, mark)) m = m - 1;
    }
  }

  // 9. Cut and trim.
  name = trimTrailing(trimLeading(lastChars(name, toIndex(m))));

  // 10. m is the length of the cut name from here on.
  m = toNumber(textLength(name));

  // 11. Four close-mark passes; m stays the length from step 10, so a
  // second match drops fewer characters than its column.
  for (int j = 1; j <= 4; ++j) {
    if (textEquals(charsAt(name, j, 1), ")")) name = lastChars(name, toIndex(m - toNumber(j)));
  }
  const std::string cleaned = name;

  // 12. Open search: m becomes the count before the first "(".
  const int openLimit = toIndex(m);
  for (int j = 1; j <= openLimit; ++j) {
    if (textEquals(charsAt(cleaned, j, 1), "(")) {
      m = toNumber(j - 1);
      break;
    }
  }

  // 13. Copies.
  std::string speed = cleaned;
  std::string city = cleaned;

  // 14. Name: the text before the first "(", trimmed on both sides.
  call.name = trimLeading(trimTrailing(firstChars(cleaned, toIndex(m))));

  // 15. Speed: eight characters after the "(", cut at ")", one final "E"
  // removed.
  speed = charsAt(speed, toIndex(m + 2), 8);
  float s = toNumber(textLength(speed));
  const int speedLimit = toIndex(s);
  for (int j = 1; j <= speedLimit; ++j) {
    if (textEquals(charsAt(speed, j, 1), ")")) {
      s = toNumber(j - 1);
      break;
    }
  }
  speed = firstChars(speed, toIndex(s));
  if (textEquals(lastChars(speed, 1), "E")) speed = firstChars(speed, toIndex(s - 1));
  call.speed = speed;

  // 16. City: what follows the second ")".
  float count = 0;
  float c = toNumber(textLength(city));
  const int cityLimit = toIndex(c);
  for (int j = 1; j <= cityLimit; ++j) {
    if (textEquals(charsAt(city, j, 1), ")")) {
      count = count + 1;
      if (count == 2) {
        c = c - toNumber(j);
        break;
      }
    }
  }
  call.city = trimLeading(lastChars(city, toIndex(c)));
}

}  // namespace talvenor
