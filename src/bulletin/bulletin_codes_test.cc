#include "bulletin/bulletin_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace talvenor::bulletin {
namespace {

using talvenor::testing::visible;

// The pieces as one line: [text] {colour in hex} CLS and / for a line end.
std::string describe(const std::vector<BulletinPiece>& pieces) {
  std::string out;
  for (const BulletinPiece& p : pieces) {
    switch (p.kind) {
      case BulletinPiece::Kind::kText:
        out += "[" + visible(p.text, testing::LineFeeds::kInline) + "]";
        break;
      case BulletinPiece::Kind::kColour: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += std::string("{") + kHex[p.colour >> 4] + kHex[p.colour & 15] + "}";
        break;
      }
      case BulletinPiece::Kind::kClearScreen: out += "CLS"; break;
      case BulletinPiece::Kind::kLineEnd: out += "/"; break;
    }
  }
  return out;
}

TEST(BulletinCodes, ReadsCodesTextAndLineEnds) {
  const struct {
    std::string bytes;
    std::string pieces;
  } cases[] = {
      {"", ""},
      {"@X0F @CLS@ @X09  TITLE\r\n", "{0F}[ ]CLS[ ]{09}[  TITLE]/"},
      {"@X3E 1 @X3B12-22\r\n\r\n", "{3E}[ 1 ]{3B}[12-22]//"},
      {"@X3e@xab@XAB", "{3E}[@xab]{AB}"},  // hex digits of either case; the X is a capital
      {"@X8F", "{8F}"},
      {"@X0F\x1d\x1d\r\n", "{0F}[{29}{29}]/"},
      // Any other @ text is text, whole.
      {"@USER@ @X @XG0 @X0G @CLS @cls@ @@X07", "[@USER@ @X @XG0 @X0G @CLS @cls@ @]{07}"},
      // Cut-off codes at the end are text.
      {"A@X0", "[A@X0]"},
      {"A@X", "[A@X]"},
      {"A@CLS", "[A@CLS]"},
      {"A@", "[A@]"},
      // Lone CR and LF end lines too; CR CR LF is two.
      {"a\rb\nc\r\r\nd", "[a]/[b]/[c]//[d]"},
      // Every other byte is text, NUL and high bytes included.
      {std::string("\0\x1b[31m\xff\x80", 8), "[{NUL}{27}[31m{255}{128}]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(readBulletinCodes(c.bytes)), c.pieces)
        << visible(c.bytes, testing::LineFeeds::kInline);
  }
}

TEST(BulletinCodes, ShownPageStartsAfterTheLastClearWithItsColour) {
  const struct {
    std::string bytes;
    std::string page;
  } cases[] = {
      {"no clear\r\n", "[no clear]/"},
      {"@X0F @CLS@ @X09 TITLE\r\n", "{0F}[ ]{09}[ TITLE]/"},
      {"one\r\n@CLS@two\r\n@X1E@CLS@three", "{1E}[three]"},
      {"before@CLS@@X07after", "{07}[after]"},  // no colour yet at the clear
      {"@X4F@CLS@", "{4F}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(shownPage(readBulletinCodes(c.bytes))), c.page)
        << visible(c.bytes, testing::LineFeeds::kInline);
  }
}

// The pieces of `bytes` given to the reader `part` bytes at a time.
std::vector<BulletinPiece> readInParts(std::string_view bytes, std::size_t part) {
  std::vector<BulletinPiece> pieces;
  struct Collector : PieceSink {
    std::vector<BulletinPiece>* pieces;
    void text(std::string_view t) override {
      if (!pieces->empty() && pieces->back().kind == BulletinPiece::Kind::kText) {
        pieces->back().text += t;  // parts of one text are one piece
      } else {
        pieces->push_back({BulletinPiece::Kind::kText, std::string(t), 0});
      }
    }
    void colour(unsigned char c) override {
      pieces->push_back({BulletinPiece::Kind::kColour, {}, c});
    }
    void clearScreen() override { pieces->push_back({BulletinPiece::Kind::kClearScreen, {}, 0}); }
    void lineEnd() override { pieces->push_back({BulletinPiece::Kind::kLineEnd, {}, 0}); }
    void end() override {}
  } collector;
  collector.pieces = &pieces;
  BulletinCodeReader reader(collector);
  for (std::size_t at = 0; at < bytes.size(); at += part) reader.feed(bytes.substr(at, part));
  reader.finish();
  return pieces;
}

TEST(BulletinCodes, ReadInPartsAsWhole) {
  // Codes, clears and CR LF cut at every place a part can end.
  const std::string bytes =
      "@X1F@CLS@x@X@CL@CLS@X0\r\n\r\r\n\n@X4Fab|01@X0@@CLS@CLS@@X07end@X1@CLS";
  const std::string whole = describe(readBulletinCodes(bytes));
  for (std::size_t part = 1; part <= 7; ++part) {
    EXPECT_EQ(describe(readInParts(bytes, part)), whole) << part;
  }
}

TEST(BulletinCodes, ALongTextComesInPartsCutOnlyBetweenPlainBytes) {
  // The text is all "|" and high bytes but for one "ab" pair: the only
  // place it may be cut is right after that pair.
  std::string text(BulletinCodeReader::kTextPart, '|');
  text += "ab";
  text += std::string(1000, '\xdb');
  std::vector<std::string> parts;
  struct Parts : PieceSink {
    std::vector<std::string>* parts;
    void text(std::string_view t) override { parts->emplace_back(t); }
    void colour(unsigned char) override {}
    void clearScreen() override {}
    void lineEnd() override {}
    void end() override {}
  } sink;
  sink.parts = &parts;
  BulletinCodeReader reader(sink);
  for (std::size_t at = 0; at < text.size(); at += 4096) {
    reader.feed(std::string_view(text).substr(at, 4096));
  }
  reader.finish();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], text.substr(0, BulletinCodeReader::kTextPart + 2));
  EXPECT_EQ(parts[1], text.substr(BulletinCodeReader::kTextPart + 2));
}

}  // namespace
}  // namespace talvenor::bulletin
