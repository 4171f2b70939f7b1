#include "board/board_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor::board_codes {
namespace {

using testing::visible;

// Caller text inside other text: only the caller's bytes change, and a code
// is found in the whole text, wherever it ends.
TEST(ShowCallerText, OnlyTheCallersBytesChangeAndCodesAreFoundAcrossTheirEnds) {
  const struct {
    std::string written;
    std::vector<CallerSpan> spans;
    std::string shown;
  } cases[] = {
      // The writer's own codes and controls stay.
      {"@X0F@CLS@\x1b[0m", {}, "@X0F@CLS@\x1b[0m"},
      {"@X1FBOB@X1F", {{4, 7}}, "@X1FBOB@X1F"},
      // A caller's "@" and the writer's text after it form a code.
      {"@X1FBOB@X1F", {{4, 8}}, "@X1FBOB?X1F"},
      {"BOB@CLSX@X1F", {{0, 8}}, "BOB?CLSX@X1F"},
      // Two caller texts form one where nothing comes between.
      {"@AB|C@ ", {{0, 3}, {4, 6}}, "@AB|C@ "},
      {"@ABC@ ", {{0, 3}, {3, 5}}, "?ABC@ "},
      // Controls within a span only.
      {std::string("\x07"
                   "A\x07",
                   3),
       {{1, 3}},
       std::string("\x07"
                   "A?",
                   3)},
  };
  for (const auto& c : cases) {
    std::string written = c.written;
    showCallerText(written, c.spans);
    EXPECT_EQ(visible(written), visible(c.shown)) << visible(c.written);
  }
}

// Why: only a caller's own "@" was looked at, so the text beside caller
// text could open a code that the caller's bytes complete ("@X1" and a
// name's "F", a closing "@" and a name before the next "@"), or a pipe code
// take a record's digits. Read as a whole, no code holds a caller's byte:
// the first one in it becomes "?", and nothing else changes.
TEST(ShowCallerText, NoCodeOfTheWholeTextHoldsACallersByte) {
  const struct {
    std::string written;
    std::vector<CallerSpan> spans;
    std::string shown;
  } cases[] = {
      // A colour code the writer opens, the caller closes.
      {"@X1FRANK", {{3, 8}}, "@X1?RANK"},
      {"@X"
       "1F"
       "RANK",
       {{2, 3}, {3, 8}},
       "@X?FRANK"},
      // A closing "@" of the writer's, a caller's word, the writer's "@".
      {"@PAUSE@AB@X0F", {{7, 9}}, "@PAUSE@?B@X0F"},
      {"@CLS@7@", {{5, 6}}, "@CLS@?@"},
      // A pipe code with a record's digits; a "|" and letters is no code.
      {"3|14400|BOB", {{2, 7}, {8, 11}}, "3|?4400|BOB"},
      {"|CLARA", {{1, 6}}, "|?LARA"},
      {"|2400", {{1, 5}}, "|2400"},
      // A Ctrl-A code the writer opens.
      {"\x01R", {{1, 2}}, "\x01?"},
      // A code wholly the writer's stays, beside caller text too.
      {"@X1FBOB@X0F|07\x01N", {{4, 7}}, "@X1FBOB@X0F|07\x01N"},
      // Breaking one code can leave the next one whole: it is read again.
      {"@X1@X1F", {{3, 7}}, "@X1?X1F"},
  };
  for (const auto& c : cases) {
    std::string written = c.written;
    showCallerText(written, c.spans);
    EXPECT_EQ(visible(written), visible(c.shown)) << visible(c.written);
  }
}

}  // namespace
}  // namespace talvenor::board_codes
