#include "board/counter_file.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace talvenor {
namespace {

class CounterFileTest : public testing::InTempDirTest {};

// Why: the run, its check and the viewer's layouts read count.dat by one
// rule, so a file made by hand gives all three the same count.
TEST_F(CounterFileTest, ReadsAFileMadeByHandAsTheRunWritesIt) {
  static const struct {
    const char* bytes;
    const char* date;
    float count;
  } kCases[] = {
      {"03-14-1994\r\n 7 \r\n", "03-14-1994", 7},
      {"03-14-1994\n 7 \n", "03-14-1994", 7},
      {"\xEF\xBB\xBF"
       "03-14-1994\r\n 7 \r\n",
       "03-14-1994", 7},
      {"0\r\n0\r\n", "0", 0},
  };
  for (const auto& c : kCases) {
    testing::writeFile(path("count.dat"), c.bytes);
    const CounterFile stored = CounterFile::read("count.dat");
    EXPECT_EQ(stored.date, c.date) << testing::visible(c.bytes);
    EXPECT_EQ(stored.count, c.count) << testing::visible(c.bytes);
    EXPECT_EQ(stored.countOn(c.date), c.count) << testing::visible(c.bytes);
    EXPECT_EQ(stored.countOn("03-15-1994"), 0.0f) << testing::visible(c.bytes);
  }
  CounterFile::store("count.dat", "03-14-1994", 12);
  EXPECT_EQ(testing::readFile(path("count.dat")), "03-14-1994\r\n 12 \r\n");
}

}  // namespace
}  // namespace talvenor
