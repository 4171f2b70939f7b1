#include "bulletin/caller_text.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::visible;

struct ShownCase {
  std::string text;
  bool atSignFollows;
  std::string shown;
};

const ShownCase kShownCases[] = {
    // Plain text, and text that only looks like a code, stays.
    {"JANE Q ROE", false, "JANE Q ROE"},
    {"JANE@HOME.COM", false, "JANE@HOME.COM"},
    {"@", true, "@"},
    {"A@ B@", true, "A@ B@"},
    {"@@", false, "@@"},
    {"@X1", false, "@X1"},
    {"@XG0", false, "@XG0"},
    {"@ CLS@", false, "@ CLS@"},
    {"@CL-S@", false, "@CL-S@"},
    {"@CLS", false, "@CLS"},
    // Every control byte, and DEL, becomes "?"; bytes above 127 stay.
    {std::string("\x1b]0;owned\x07\x1b[2J", 14), false, "?]0;owned??[2J"},
    {std::string("A\0B\r\nC\x7f\x1d", 8), false, "A?B??C??"},
    {"\x80\xff\xe9", false, "\x80\xff\xe9"},
    // Colour codes, in either case.
    {"@X8F", false, "?X8F"},
    {"x@x0aY", false, "x?x0aY"},
    {"@X0F@X0F", false, "?X0F?X0F"},
    // A word between two "@".
    {"@CLS@", false, "?CLS@"},
    {"@pause@ AND @BEEP@", false, "?pause@ AND ?BEEP@"},
    {"@7@", false, "?7@"},
    // An "@" that closes one code and opens the next.
    {"@A@B@", false, "?A?B@"},
    // A control byte breaks a word and a colour code alike.
    {"@CL\x1bS@", false, "@CL?S@"},
    {"@X\x1b"
     "1",
     false, "@X?1"},
    // The next item's "@" closes a word at the end.
    {"JOHN@CLS", true, "JOHN?CLS"},
    {"JOHN@CLS", false, "JOHN@CLS"},
    {"@X3", true, "?X3"},
    {"JOHN@", true, "JOHN@"},
    // A C1 control written in UTF-8 (C2 80 to C2 9F) has "?" for its second
    // byte; other UTF-8 and a lone 0x9B stay.
    {"J\xC2\x9B"
     "2J\xC2\x9D"
     "0;x\xC2\x80\xC2\x9F",
     false, "J\xC2?2J\xC2?0;x\xC2?\xC2?"},
    {"\xC2\xA9 J\xC3\x9CRGEN \x9B", false, "\xC2\xA9 J\xC3\x9CRGEN \x9B"},
    // A pipe code of the other board family ("|00" to "|23", "|CL").
    {"|14RED|CL |24|7|00", false, "?14RED?CL |24|7?00"},
};

TEST(ShownCallerText, ControlsAndBoardCodesBecomeQuestionMarks) {
  for (const ShownCase& c : kShownCases) {
    const std::string shown = shownCallerText(c.text, c.atSignFollows);
    EXPECT_EQ(visible(shown), visible(c.shown))
        << visible(c.text) << (c.atSignFollows ? " before an @" : "");
    EXPECT_EQ(shown.size(), c.text.size()) << visible(c.text);
  }
}

}  // namespace
}  // namespace talvenor
