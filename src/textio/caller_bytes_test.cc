#include "textio/caller_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace talvenor::text {
namespace {

using testing::visible;

// Only the caller's bytes change, a pair that the bytes beside the span
// complete included; the writer's own bytes stay, whatever they are.
TEST(CallerBytes, ControlsAndUtf8C1ControlsOfTheCallerBecomeQuestionMarks) {
  const struct {
    std::string written;
    std::size_t first, second;
    std::string shown;
  } kCases[] = {
      {std::string("\x00\x1f\x7f\x20~", 5), 0, 5, "??? ~"},
      {"\x1b[2J\xC2\x9B"
       "6n\xC2\x9D"
       "0;t\xC2\x90q",
       0, 16, "?[2J\xC2?6n\xC2?0;t\xC2?q"},
      // UTF-8 letters, code page 437 bytes, a lone C1 byte stay.
      {"\xC2\xA0\xC3\x9C\xE2\x94\x80\x9B\xC2", 0, 9, "\xC2\xA0\xC3\x9C\xE2\x94\x80\x9B\xC2"},
      // The writer's C2 before the span, the caller's 9B: the caller's goes.
      {"\xC2\x9B", 1, 2, "\xC2?"},
      // The caller's C2, the writer's 9B after the span.
      {"\xC2\x9B", 0, 1, "?\x9B"},
      // Outside the span nothing changes.
      {"\x1b\xC2\x9B\x1b", 3, 3, "\x1b\xC2\x9B\x1b"},
  };
  for (const auto& c : kCases) {
    std::string written = c.written;
    showCallerBytes(written, c.first, c.second);
    EXPECT_EQ(visible(written), visible(c.shown)) << visible(c.written);
    if (c.first == 0 && c.second == c.written.size()) {
      std::string appended = "x";
      appendCallerBytes(appended, c.written);
      EXPECT_EQ(visible(appended), visible("x" + c.shown)) << visible(c.written);
    }
  }
  // A pair that the text before completes.
  std::string out = "A\xC2";
  appendCallerBytes(out,
                    "\x9B"
                    "2J");
  EXPECT_EQ(visible(out), visible("A\xC2?2J"));
}

// The pair rule alone keeps every other byte, the control pictures of code
// page 437 among them.
TEST(CallerBytes, ThePairRuleAloneKeepsControlPictures) {
  std::string out = "\x01\xC2";
  const std::size_t from = out.size();
  out += "\x9B\x1d\xC2\x9F\xC2\xA0";
  showUtf8C1PairsAsText(out, from);
  EXPECT_EQ(visible(out), visible("\x01\xC2?\x1d\xC2?\xC2\xA0"));
}

}  // namespace
}  // namespace talvenor::text
