#include "board/log_position.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace talvenor {
namespace {

using testing::visible;

TEST(LogPosition, WritesFourLinesAndReadsBackOnlyThatForm) {
  const LogPosition place{"/bbs/CALLERS.LOG", 812, 1040, 0x00c0ffee0badf00du,
                          R"("ANN","14400"," 1","12-22-26",12,"N",0,0,0,"ELM CREEK, IL","08:00")"};
  const std::string bytes = place.bytes();
  EXPECT_EQ(visible(bytes), visible("/bbs/CALLERS.LOG\r\n812 1040\r\n00c0ffee0badf00d\r\n" +
                                    place.recordLine + "\r\n"));
  const auto back = LogPosition::fromBytes(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->bytes(), bytes);

  // Anything else is no place: the run finds the call by the newest line.
  const char* const others[] = {
      "",
      "CALLERS.LOG\r\n812 1040\r\n00c0ffee0badf00d\r\n",                  // three lines
      "CALLERS.LOG\r\n812 1040\r\n00c0ffee0badf00d\r\nLINE",              // no last line end
      "CALLERS.LOG\n812 1040\n00c0ffee0badf00d\nLINE\n",                  // LF alone
      "CALLERS.LOG\r\n1040 812\r\n00c0ffee0badf00d\r\nLINE\r\n",          // ends before it starts
      "CALLERS.LOG\r\n812\r\n00c0ffee0badf00d\r\nLINE\r\n",               // one number
      "CALLERS.LOG\r\n812 10x0\r\n00c0ffee0badf00d\r\nLINE\r\n",          // not a number
      "CALLERS.LOG\r\n-1 1040\r\n00c0ffee0badf00d\r\nLINE\r\n",           // below 0
      "CALLERS.LOG\r\n812 1040\r\nc0ffee0badf00d\r\nLINE\r\n",            // a short hash
      "CALLERS.LOG\r\n812 1040\r\n00c0ffee0badf00g\r\nLINE\r\n",          // not hexadecimal
      "CALLERS.LOG\r\n812 1040\r\n00c0ffee0badf00d\r\nLINE\r\nMORE\r\n",  // five lines
  };
  for (const char* other : others) {
    EXPECT_FALSE(LogPosition::fromBytes(other).has_value()) << visible(other);
  }
}

TEST(LogPosition, TellsHistoriesApartByTheirHash) {
  // FNV-1a of the empty text and of "a", as published for it.
  EXPECT_EQ(LogPosition::hashOf(""), 0xcbf29ce484222325u);
  EXPECT_EQ(LogPosition::hashOf("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_NE(LogPosition::hashOf("\"ANN\"\r\n\"BOB\"\r\n"),
            LogPosition::hashOf("\"BOB\"\r\n\"ANN\"\r\n"));
}

}  // namespace
}  // namespace talvenor
