#include "bulletin/board_code_output.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace talvenor::bulletin {
namespace {

using talvenor::testing::visible;

TEST(PipeCodes, ColoursClearAndLineEndsCodeForCode) {
  const std::string bulletin = "@X0F @CLS@ @X9Ex\x1d\xc4\r\n\r\n@X07y";
  EXPECT_EQ(visible(pipeCodes(readBulletinCodes(bulletin))),
            visible("|15|16 |CL |14|17x\x1d\xc4\r\n\r\n|07|16y"));
}

TEST(PipeCodes, EachAttribute) {
  const struct {
    const char* code;
    const char* pipe;
  } cases[] = {
      {"@X00", "|00|16"}, {"@X07", "|07|16"}, {"@X3E", "|14|19"}, {"@X4A", "|10|20"},
      {"@X7F", "|15|23"}, {"@X81", "|01|16"},  // no blink in this family: the base colour
      {"@XF0", "|00|23"},
  };
  for (const auto& c : cases) EXPECT_EQ(pipeCodes(readBulletinCodes(c.code)), c.pipe) << c.code;
}

// A "|" and two digits or letters would be a code for the board: the
// foreground in effect after the "|" keeps it text and changes nothing.
TEST(PipeCodes, TextThatLooksLikeACodeStaysText) {
  const struct {
    const char* bulletin;
    const char* pipe;
  } cases[] = {
      {"JURGEN|42", "JURGEN||0742"},  // the PC's colour before any code
      {"@X1E|CL|x1 |ab", "|14|17||14CL||14x1 ||14ab"},
      {"a|b |1 | 12 |\r\n|", "a|b |1 | 12 |\r\n|"},  // not two digits or letters
      {"|1@X07", "|1|07|16"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pipeCodes(readBulletinCodes(c.bulletin)), c.pipe) << c.bulletin;
  }
}

TEST(CtrlACodes, ColoursClearAndLineEndsCodeForCode) {
  const std::string bulletin = "@X0F @CLS@ @X9Ex\x1d\r\n\r\n@X40y";
  EXPECT_EQ(visible(ctrlACodes(readBulletinCodes(bulletin))), visible("\x01N\x01W\x01H\x01"
                                                                      "0 \x01L \x01N\x01Y\x01H\x01"
                                                                      "4\x01Ix\x1d\r\n\r\n"
                                                                      "\x01N\x01K\x01"
                                                                      "1y"));
}

TEST(CtrlACodes, EachAttributeFromNormal) {
  const struct {
    const char* code;
    const char* ctrlA;  // the letters after each Ctrl-A
  } cases[] = {
      {"@X07", "NW0"},  {"@X1F", "NWH4"},  {"@X2A", "NGH2"}, {"@X36", "NY6"},
      {"@X5D", "NMH5"}, {"@XC8", "NKH1I"}, {"@X00", "NK0"},  {"@X3B", "NCH6"},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (const char* p = c.ctrlA; *p; ++p) expected += std::string("\x01") + *p;
    EXPECT_EQ(visible(ctrlACodes(readBulletinCodes(c.code))), visible(expected)) << c.code;
  }
}

TEST(CtrlACodes, ALiteralCtrlAShowsAsText) {
  EXPECT_EQ(ctrlACodes(readBulletinCodes("a\x01Nb|07")), "a^ANb|07");
}

// A bulletin's own control bytes reach no terminal through either family:
// an OSC that would set the title keeps only its text, a picture byte and
// the code page's letters stay.
TEST(BoardCodes, ABulletinsControlBytesAreShownNeverObeyed) {
  const std::string bulletin = "@X07\x1b]0;owned\x07|\x1b[2J\x0e\x11\x13\x1d\x03\x9b\xc4\r\n";
  EXPECT_EQ(visible(pipeCodes(readBulletinCodes(bulletin))),
            visible("|07|16?]0;owned?|?[2J???\x1d\x03\x9b\xc4\r\n"));
  EXPECT_EQ(visible(ctrlACodes(readBulletinCodes(bulletin))),
            visible("\x01N\x01W\x01"
                    "0?]0;owned?|?[2J???\x1d\x03\x9b\xc4\r\n"));
}

}  // namespace
}  // namespace talvenor::bulletin
