#include "textio/byte_search.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace talvenor::text {
namespace {

// Every search over every block the build has, against the plain reading
// of its rule, byte by byte, on random bytes drawn mostly from those with a
// role (controls, the watched byte, "O" and "f") at every start and end, so
// that a found byte falls at each place of a block, in the bytes after the
// last whole block and nowhere.
template <class Block>
class ByteSearchTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kRoles{"\0\n\r\x1a\x1f Ofx\x7f\x80\xff", 12};

  static std::string randomBytes(std::mt19937& random, std::size_t size, std::string_view roles) {
    std::string bytes(size, 'a');
    // A few of the bytes have a role, or many: the blocks with none are the
    // searches' fast path, the runs of them its exit.
    const unsigned rolePercent = random() % 2 == 0 ? 5 : 60;
    for (char& byte : bytes) {
      if (random() % 100 < rolePercent) byte = roles[random() % roles.size()];
    }
    return bytes;
  }

  template <class Check>
  static void forEachStretch(Check check, std::string_view roles = kRoles) {
    std::mt19937 random(31);
    for (int round = 0; round < 300; ++round) {
      const std::string bytes = randomBytes(random, random() % 70, roles);
      for (std::size_t from = 0; from <= bytes.size(); ++from) {
        for (std::size_t to = from; to <= bytes.size(); ++to) check(bytes, from, to);
      }
    }
  }
};

#if defined(__SSE2__)
using Blocks = ::testing::Types<WordBlock, Sse2Block>;
#else
using Blocks = ::testing::Types<WordBlock>;
#endif
TYPED_TEST_SUITE(ByteSearchTest, Blocks);

TYPED_TEST(ByteSearchTest, FindsTheFirstByteBelow32AndWhetherTheWatchedByteCameBefore) {
  TestFixture::forEachStretch([](const std::string& bytes, std::size_t from, std::size_t to) {
    std::size_t expected = from;
    while (expected < to && static_cast<unsigned char>(bytes[expected]) >= 32) ++expected;
    const bool watchedBefore =
        std::string_view(bytes).substr(from, expected - from).find('f') != std::string_view::npos;
    ASSERT_EQ(findControlByte<TypeParam>(bytes.data(), from, to), expected) << from << " " << to;
    bool holdsWatched = !watchedBefore;
    ASSERT_EQ(findControlByte<TypeParam>(bytes.data(), from, to, 'f', holdsWatched), expected);
    ASSERT_EQ(holdsWatched, watchedBefore) << from << " " << to;
  });
}

TYPED_TEST(ByteSearchTest, FindsTheFirstByteBelow32OrEitherOfTwoOthers) {
  TestFixture::forEachStretch([](const std::string& bytes, std::size_t from, std::size_t to) {
    std::size_t expected = from;
    while (expected < to && static_cast<unsigned char>(bytes[expected]) >= 32 &&
           bytes[expected] != '\x7f' && bytes[expected] != '\x80') {
      ++expected;
    }
    ASSERT_EQ(findControlByteOr<TypeParam>(bytes.data(), from, to, '\x7f', '\x80'), expected)
        << from << " " << to;
  });
}

TYPED_TEST(ByteSearchTest, FindsTheFirstLineEndWithAndWithoutTheEndMark) {
  TestFixture::forEachStretch([](const std::string& bytes, std::size_t from, std::size_t to) {
    for (const bool endMark : {false, true}) {
      const std::string_view ends = endMark ? std::string_view("\r\n\x1a") : "\r\n";
      const std::size_t found = std::string_view(bytes).substr(0, to).find_first_of(ends, from);
      const std::size_t expected = found == std::string_view::npos ? to : found;
      ASSERT_EQ(findLineEnd<TypeParam>(bytes.data(), from, to, endMark), expected)
          << from << " " << to << " " << endMark;
    }
  });
}

TYPED_TEST(ByteSearchTest, FindsThreeBytesTogetherAtAnyColumn) {
  TestFixture::forEachStretch(
      [](const std::string& bytes, std::size_t from, std::size_t to) {
        const std::string_view text = std::string_view(bytes).substr(from, to - from);
        ASSERT_EQ(holdsThreeBytes<TypeParam>(text, "Off"),
                  text.find("Off") != std::string_view::npos)
            << from << " " << to;
      },
      "Off");
  // A text of nothing but the first two bytes, with the one match at its
  // very end.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Of";
  text += "Off";
  EXPECT_TRUE(holdsThreeBytes<TypeParam>(text, "Off"));
  EXPECT_FALSE(
      holdsThreeBytes<TypeParam>(std::string_view(text).substr(0, text.size() - 1), "Off"));
}

}  // namespace
}  // namespace talvenor::text
