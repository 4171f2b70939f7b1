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

}  // namespace
}  // namespace talvenor::board_codes
