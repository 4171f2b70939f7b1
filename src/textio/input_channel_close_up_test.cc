#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "textio/input_channel.h"

namespace talvenor {
namespace {

using testing::visible;

// The lines of `bytes` read one byte at a time: under `rule` the data ends
// at the first byte 26, or at the run of them that ends the bytes; NULs and
// the other bytes 26 are dropped; a CR ends a line unless an LF of the line
// stands before it (dropped bytes between them do not count), and takes an
// LF right after it.
std::vector<std::string> linesReadOneByOne(std::string_view bytes, InputChannel::EndMark rule) {
  std::size_t end = bytes.size();
  if (rule == InputChannel::EndMark::kEndsData) {
    end = std::min(end, bytes.find('\x1a'));
  } else {
    while (end > 0 && bytes[end - 1] == '\x1a') --end;
  }
  std::vector<std::string> lines;
  std::string line;
  bool lastWasLf = false;
  std::size_t i = 0;
  while (i < end) {
    const char byte = bytes[i++];
    if (byte == '\0' || byte == '\x1a') continue;
    if (byte == '\r' && !lastWasLf) {
      lines.push_back(line);
      line.clear();
      if (i < end && bytes[i] == '\n') ++i;
      if (i == end) return lines;
      continue;
    }
    line += byte;
    lastWasLf = byte == '\n';
  }
  if (end > 0) lines.push_back(line);
  return lines;
}

// Why: a line's NULs and bytes 26 are closed up in blocks, its last bytes
// taken from a block that ends at the line end and may start before the
// line, the buffer or the first dropped byte. Whatever stands around them
// (CR, LF, runs up to a fetch's end) the lines must be those of reading
// one byte at a time.
TEST(ReadLineView, ClosingUpAroundLineEndsGoesAsReadingByteByByte) {
  struct Mix {
    const char* name;
    std::string_view alphabet;  // drawn from evenly
    int longest;
  };
  static const Mix kMixes[] = {
      {"a byte 26 after every byte", std::string_view("a\x1a", 2), 70},
      {"NULs and bytes 26", std::string_view("ab\0\x1a\x1a", 5), 40},
      {"line ends among them", std::string_view("a\0\x1a\r\n", 5), 30},
      {"NULs around line ends", std::string_view("a\0\0\r\n", 5), 50},
      {"short lines", std::string_view("ab\x1a", 3), 6},
      {"long runs", std::string_view("\x1a\x1a\x1a\x1a\x1a\x1a\0a", 8), 90},
  };
  std::mt19937 dice(31);
  const auto roll = [&dice](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(dice);
  };
  for (const Mix& mix : kMixes) {
    std::string bytes;
    for (int i = 0; i < 400; ++i) {
      for (std::size_t n = roll(static_cast<std::size_t>(mix.longest) + 1); n > 0; --n) {
        bytes += mix.alphabet[roll(mix.alphabet.size())];
      }
      bytes += roll(4) == 0 ? "\r" : "\r\n";
      // Now and then the bytes stop short of a line end.
      if (roll(50) == 0) bytes += "\x1a\x1a";
    }
    for (const auto rule :
         {InputChannel::EndMark::kOnlyTrailing, InputChannel::EndMark::kEndsData}) {
      const std::vector<std::string> expected = linesReadOneByOne(bytes, rule);
      for (const std::size_t pieces :
           {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{17}, std::size_t{64}}) {
        InputChannel in = InputChannel::fromBytes(bytes, "dropped", pieces);
        in.setEndMark(rule);
        std::vector<std::string> lines;
        while (!in.atEnd()) lines.emplace_back(in.readLineView().text);
        ASSERT_EQ(lines.size(), expected.size()) << mix.name << " in pieces of " << pieces;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          ASSERT_EQ(visible(lines[i]), visible(expected[i]))
              << mix.name << ", line " << i << " in pieces of " << pieces;
        }
      }
    }
  }
}

}  // namespace
}  // namespace talvenor
