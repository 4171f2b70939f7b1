#include "textio/whole_file.h"

#include <gtest/gtest.h>

#include <string>

#include "file_support.h"
#include "text_support.h"

namespace talvenor {
namespace {

using testing::failureOf;
using WholeFile = testing::InTempDirTest;

// A file is read whole up to its bound and refused one byte past it, with
// no more than that byte read.
TEST_F(WholeFile, ReadsUpToTheBoundAndRefusesAByteMore) {
  const struct {
    std::size_t size;
    bool refused;
  } cases[] = {{0, false}, {1, false}, {99, false}, {100, false}, {101, true}, {100000, true}};
  for (const auto& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; i < c.size; ++i) bytes += static_cast<char>(i % 251);
    testing::writeFile(path("f.dat"), bytes);
    if (c.refused) {
      EXPECT_EQ(failureOf([] { readSmallFile("f.dat", 100); }),
                "cannot read f.dat in " + dir_.path() + ": it holds more than 100 bytes")
          << c.size;
      EXPECT_EQ(readFileUpTo("f.dat", 101), bytes.substr(0, 101)) << c.size;
    } else {
      EXPECT_EQ(readSmallFile("f.dat", 100), bytes) << c.size;
    }
  }
}

TEST_F(WholeFile, ReadsOnFromWhereTheFileStands) {
  testing::writeFile(path("f.dat"), "0123456789");
  platform::File file = platform::File::open("f.dat", platform::File::Mode::kRead);
  file.seek(4);
  EXPECT_EQ(readUpTo(file, 4), "4567");
  EXPECT_EQ(readUpTo(file, 100), "89");
}

}  // namespace
}  // namespace talvenor
