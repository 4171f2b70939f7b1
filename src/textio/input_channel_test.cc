#include "textio/input_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/run_failure.h"
#include "test_support.h"
#include "textio/number_text.h"
#include "textio/output_channel.h"

namespace talvenor {
namespace {

using testing::failureOf;
using testing::InTempDirTest;
using testing::LineFeeds;
using testing::readFile;
using testing::visible;
using testing::writeFile;

std::string shownNumber(float v) {
  return "#" + std::string(v < 0.0f ? "-" : "") + numbers::numberText(v);
}

// Runs a script of reads against a channel and writes down what each gave:
// L a line <...>, T a text field [...], N a number field #..., E the end
// test (end or more). A failing read shows "fail".
std::string transcript(InputChannel& in, std::string_view script) {
  std::string out;
  for (const char op : script) {
    if (!out.empty()) out += ' ';
    try {
      switch (op) {
        case 'L': out += "<" + visible(in.readLine(), LineFeeds::kInline) + ">"; break;
        case 'T': out += "[" + visible(in.readTextField(), LineFeeds::kInline) + "]"; break;
        case 'N': out += shownNumber(in.readNumberField()); break;
        case 'E': out += in.atEnd() ? "end" : "more"; break;
        default: ADD_FAILURE() << "unknown step " << op;
      }
    } catch (const RunFailure&) {
      out += "fail";
    }
  }
  return out;
}

struct ScriptCase {
  std::string bytes;
  const char* script;
  const char* expected;
};

// Every case is read from memory in one piece, from memory in pieces of
// every small size (so that each rule meets a buffer boundary), and from a
// real file.
// With `handWritten`, the channels read as the configuration and count.dat
// are read: an LF ends a line too, and a byte-order mark at the start goes.
class ReadScript : public InTempDirTest {
 protected:
  void check(const ScriptCase& c, bool handWritten = false,
             InputChannel::EndMark rule = InputChannel::EndMark::kEndsData) {
    const auto prepared = [handWritten, rule](InputChannel in) {
      if (handWritten) {
        in.skipByteOrderMark();
        in.setLfEndsLine();
      }
      in.setEndMark(rule);
      return in;
    };
    {
      InputChannel in = prepared(InputChannel::fromBytes(c.bytes, "memory"));
      EXPECT_EQ(transcript(in, c.script), c.expected) << visible(c.bytes);
    }
    for (std::size_t piece = 1; piece <= 8; ++piece) {
      InputChannel in = prepared(InputChannel::fromBytes(c.bytes, "memory", piece));
      EXPECT_EQ(transcript(in, c.script), c.expected)
          << visible(c.bytes) << " in pieces of " << piece;
    }
    writeFile(path("case.txt"), c.bytes);
    InputChannel in = prepared(InputChannel::openForReading("case.txt", 100));
    EXPECT_EQ(transcript(in, c.script), c.expected) << visible(c.bytes) << " from a file";
  }
};

// `piece` `count` times.
std::string repeated(std::string_view piece, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += piece;
  return bytes;
}

// A line with a NUL or an end mark after every byte: 200 "A"s.
const std::string kDenseLine = "<" + std::string(200, 'A') + "> end";

TEST_F(ReadScript, LineReading) {
  static const ScriptCase kCases[] = {
      {"a\r\nb\r\n", "LLE", "<a> <b> end"},
      {"a\rb\r", "LLE", "<a> <b> end"},
      {"abc", "ELE", "more <abc> end"},
      {"a\r\nb", "LLE", "<a> <b> end"},
      {"a\nb\nc\n", "LE", "<a{LF}b{LF}c{LF}> end"},
      {"ab\ncd\r\n", "LE", "<ab{LF}cd> end"},
      {"ab\n\rcd\r\n", "LE", "<ab{LF}{CR}cd> end"},
      {"ab\n\r\r\nx", "LLE", "<ab{LF}{CR}> <x> end"},
      {"ab\nx\rcd\r\n", "LLE", "<ab{LF}x> <cd> end"},
      {"a\r\n\nb\r\n", "LLE", "<a> <{LF}b> end"},
      {"\n\rx\r\n", "LE", "<{LF}{CR}x> end"},
      {"a\r\r\n", "LLE", "<a> <> end"},
      {"a\r\rb", "LLLE", "<a> <> <b> end"},
      {"\r\n\r\n", "LLE", "<> <> end"},
      {std::string("a\0b\0\r\n", 6), "LE", "<ab> end"},
      {std::string("a\r\n\0", 4), "ELELE", "more <a> more <> end"},
      {std::string("a\0b\0c\0\0\0d\r\nx\0\n\0\ry\r\n", 17), "LLE", "<abcd> <x{LF}{CR}y> end"},
      {repeated(std::string_view("A\0", 2), 200) + "\r\n", "LE", kDenseLine.c_str()},
      {"  \t x \t\r\n", "LE", "<  {TAB} x {TAB}> end"},
      {"ab\x1a"
       "cd\r\n",
       "LEL", "<ab> end fail"},
      {"ab\r\n\x1a", "LEL", "<ab> end fail"},
      {"ab\r\n\x1a\r\nmore\r\n", "LE", "<ab> end"},
      {"a\r\x1a", "LE", "<a> end"},
      {"\x1a"
       "abc",
       "EL", "end fail"},
      {"", "ELE", "end fail end"},
      {"a\r\n", "LLLE", "<a> fail fail end"},
      {"\xff\x80\x1b\x7f\r\n", "L", "<{255}{128}{27}{127}>"},
  };
  for (const auto& c : kCases) check(c);
}

// Why: a DOS editor's end mark left in a file that has grown since would
// hide everything after it. Under this rule only a run of bytes 26 at the
// very end ends the data; any other is read as a NUL, that is dropped.
TEST_F(ReadScript, EndMarksWithDataAfterThemAreDroppedUnderTheTrailingRule) {
  static const ScriptCase kCases[] = {
      {"ab\x1a"
       "cd\r\n",
       "LE", "<abcd> end"},
      {"ab\r\n\x1a", "LEL", "<ab> end fail"},
      {"ab\r\n\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1a", "LE", "<ab> end"},
      {"ab\r\n\x1amore\r\n", "LLE", "<ab> <more> end"},
      {"ab\r\n\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1amore\r\n", "LLE", "<ab> <more> end"},
      {"ab\r\n\x1a\r\nmore\r\n", "LLLE", "<ab> <> <more> end"},
      // As after a NUL: the byte after a line-ending CR is no LF, and an LF
      // before a CR still makes that CR data.
      {"a\r\x1a\nb\r\n", "LLE", "<a> <{LF}b> end"},
      {"ab\n\x1a\rcd\r\n", "LE", "<ab{LF}{CR}cd> end"},
      {"a\x1a\x1a\x1a", "LE", "<a> end"},
      {"\x1a", "ELE", "end fail end"},
      {"\x1a\x1a"
       "abc",
       "ELE", "more <abc> end"},
      {std::string("a\x1a\0\x1a", 4), "LE", "<a> end"},
      {"a\x1a"
       "b\x1a"
       "c\x1a\r\nd\x1a\x1a\x1a",
       "LLE", "<abc> <d> end"},
      {std::string("ab\n\x1a\0\x1a\rcd\r\n", 10), "LE", "<ab{LF}{CR}cd> end"},
      {repeated("A\x1a", 200) + "\r\n", "LE", kDenseLine.c_str()},
      {repeated(std::string_view("A\x1a\0", 3), 200) + "\x1a\x1a", "LE", kDenseLine.c_str()},
      {"ab\x1a"
       "cd,ef",
       "TTE", "[abcd] [ef] end"},
      {"\x1a"
       "5,1\x1a"
       "2\x1a",
       "NNE", "#5 #12 end"},
  };
  for (const auto& c : kCases) check(c, false, InputChannel::EndMark::kOnlyTrailing);
}

TEST_F(ReadScript, TextFields) {
  static const ScriptCase kCases[] = {
      {"  OAK HILL  ", "TE", "[OAK HILL] end"},
      {"\"  OAK HILL  \"", "TE", "[  OAK HILL  ] end"},
      {"\"ab\"cd,ef", "TTTE", "[ab] [cd] [ef] end"},
      {"NODE1,X\r\n", "TTE", "[NODE1] [X] end"},
      {"a,,b,\r\n", "TTTTE", "[a] [] [b] [] end"},
      {"a,\r\nb\r\n", "TTTE", "[a] [] [b] end"},
      {"   \r\nX", "TTE", "[] [X] end"},
      {"\r\n", "TE", "[] end"},
      {"\r\nX\r\n", "TTE", "[] [X] end"},
      {"  ", "ET", "more fail"},
      {"", "T", "fail"},
      {"ABC\r\n  ", "TET", "[ABC] more fail"},
      {"a b c\r\n", "T", "[a b c]"},
      {"a\rb", "TT", "[a] [b]"},
      {"\t a \t,b", "TT", "[a {TAB}] [b]"},
      {"\t\"ab\"cd,x", "TT", "[ab] [x]"},
      {" \"ab\" ,x", "TT", "[ab] [x]"},
      {"\"ab\"  \r\nx", "TTE", "[ab] [x] end"},
      {"\"ab\" x", "TT", "[ab] [x]"},
      {"\"a,b\r\nc\"\r\nX", "TT", "[a,b{CR}{LF}c] [X]"},
      {"\"abc", "TE", "[abc] end"},
      {"\"\",x", "TT", "[] [x]"},
      {"x\"y\"z,w", "TT", "[x\"y\"z] [w]"},
      {"a\nb,c", "TT", "[ab] [c]"},
      {"a\n\rb\r\nc", "TT", "[ab] [c]"},
      {std::string("a\0b,\"c\0d\"", 10), "TT", "[ab] [cd]"},
      {"ab\x1a"
       "cd,ef",
       "TE", "[ab] end"},
      {"\"ab\x1a"
       "cd\"",
       "TE", "[ab] end"},
  };
  for (const auto& c : kCases) check(c);
}

TEST_F(ReadScript, NumberFields) {
  static const ScriptCase kCases[] = {
      {" 12 ", "NE", "#12 end"},
      {"-3.5", "N", "#-3.5"},
      {"1E3", "N", "#1000"},
      {"1.5e-1", "N", "#.15"},
      {"abc", "NE", "#0 end"},
      {",", "NE", "#0 end"},
      {"12:30", "N", "#12"},
      {".5", "N", "#.5"},
      {"1\t2", "N", "#12"},
      {"\"5\"", "N", "#0"},
      {"5 6\r\n", "NNE", "#5 #6 end"},
      {"5 ,6", "NNE", "#5 #6 end"},
      {"5  \r\n6\r\n", "NNE", "#5 #6 end"},
      {"5\r6", "NN", "#5 #6"},
      {"1\n2,3", "NN", "#12 #3"},
      {"1\n\r2\r\n", "NE", "#12 end"},
      {std::string("1\0"
                   "2",
                   3),
       "N", "#12"},
      {"\r\n", "NE", "#0 end"},
      {"  ", "N", "fail"},
      {"5 abc\r\n", "NTE", "#5 [abc] end"},
      {"&HFFFF", "N", "#-1"},
      {"1E39", "N", "fail"},
      {"1.5%", "N", "fail"},
      {"1E-50", "N", "#0"},
  };
  for (const auto& c : kCases) check(c);
}

TEST_F(ReadScript, FilesOfTheBoard) {
  static const ScriptCase kCases[] = {
      // A configuration: three texts, a count, then names until the end.
      {"1\r\nC:\\BBS\\CALLERS.LOG\r\nLASTCALL.BBS\r\n10\r\nSYSOP\r\n\"Smith, John\"\r\n", "TTTNTTE",
       "[1] [C:\\BBS\\CALLERS.LOG] [LASTCALL.BBS] #10 [SYSOP] [Smith, John] end"},
      {"ABC\r\n  ", "TET", "[ABC] more fail"},
      // count.dat: the date text and the count.
      {"12-21-1993\r\n 5 \r\n", "TNE", "[12-21-1993] #5 end"},
      // The ti file: one number with its print-form spaces.
      {" 17 \r\n", "NE", "#17 end"},
  };
  for (const auto& c : kCases) check(c);
}

// Why: a sysop writes the configuration and count.dat with whatever editor
// is at hand; a Unix editor ends lines with LF alone, and some editors put a
// byte-order mark first.
TEST_F(ReadScript, HandWrittenFilesEndLinesAtAnLfToo) {
  static const ScriptCase kCases[] = {
      {"1\nCALLERS.LOG\nLASTCALL.BBS\n10\nSysop\n", "TTTNTE",
       "[1] [CALLERS.LOG] [LASTCALL.BBS] #10 [Sysop] end"},
      {"0\n0\n", "TNE", "[0] #0 end"},
      {"12-21-1993\n 5 \n", "TNE", "[12-21-1993] #5 end"},
      // Every line end may stand in one file.
      {"a\r\nb\nc\rd", "TTTTE", "[a] [b] [c] [d] end"},
      // A blank line is an empty value, as with CR LF.
      {"a\n\nb\n", "TTTE", "[a] [] [b] end"},
      // A number ends at the LF, also after trailing spaces.
      {"5\n6", "NN", "#5 #6"},
      {"5  \nX", "NT", "#5 [X]"},
      // A quoted value keeps its LF; the LF after the closing quote ends it.
      {"\"a\nb\"\nc", "TT", "[a{LF}b] [c]"},
      // An LF then a CR: two line ends, so an empty value between.
      {"a\n\rb", "TTT", "[a] [] [b]"},
      {"ab\ncd\r\nef", "LLLE", "<ab> <cd> <ef> end"},
      // The byte-order mark goes only at the very start.
      {"\xEF\xBB\xBF"
       "1\n",
       "TE", "[1] end"},
      {"\xEF\xBB\xBF\"A,B\"", "T", "[A,B]"},
      {"\xEF\xBB\xBF", "E", "end"},
      {"\xEF\xBB", "T", "[{239}{187}]"},
      {"1\n\xEF\xBB\xBF"
       "2",
       "TT", "[1] [{239}{187}{191}2]"},
  };
  for (const auto& c : kCases) check(c, true);
}

TEST(HandWrittenFile, FailuresCountLinesEndedByAnLf) {
  InputChannel in = InputChannel::fromBytes("1\nCALLERS.LOG\nLASTCALL.BBS\n", "node.cfg");
  in.setLfEndsLine();
  for (int i = 0; i < 3; ++i) in.readTextField();
  EXPECT_EQ(failureOf([&] { in.readNumberField(); }),
            "node.cfg line 4: cannot read a number field: no data left (read past the end)");
}

TEST(RecordLine, ElevenFieldsComeBackAsWritten) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  const OutputChannel::RecordValue first[] = {std::string_view("JOHN SMITH"),
                                              std::string_view("14400"),
                                              std::string_view(" 2"),
                                              std::string_view("12-21-1993"),
                                              12.5f,
                                              std::string_view("A"),
                                              3.0f,
                                              0.0f,
                                              -1.0f,
                                              std::string_view("OAK HILL, CA"),
                                              std::string_view("13:05")};
  const OutputChannel::RecordValue second[] = {std::string_view(""),
                                               std::string_view(""),
                                               std::string_view(""),
                                               std::string_view(""),
                                               0.0f,
                                               std::string_view(""),
                                               12345678.0f,
                                               0.15f,
                                               1e-8f,
                                               std::string_view("  spaced  "),
                                               std::string_view("")};
  out.writeRecord(first);
  out.writeRecord(second);
  out.close();

  InputChannel in = InputChannel::fromBytes(bytes, "record lines", 7);
  EXPECT_EQ(transcript(in, "TTTTNTNNNTT"),
            "[JOHN SMITH] [14400] [ 2] [12-21-1993] #12.5 [A] #3 #0 #-1 [OAK HILL, CA] [13:05]");
  EXPECT_EQ(transcript(in, "TTTTNTNNNTTE"),
            "[] [] [] [] #0 [] #1.234568E+07 #.15 #1E-08 [  spaced  ] [] end");
}

TEST(ReadLine, ALongLineComesBackWholeThroughASmallBuffer) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += static_cast<char>('a' + i % 26);
  InputChannel in = InputChannel::fromBytes(line + "\r\n" + line, "long", 100);
  EXPECT_EQ(in.readLine(), line);
  EXPECT_EQ(in.readLine(), line);
  EXPECT_TRUE(in.atEnd());
}

// The bytes kept are the last fetched, whichever pieces the fetches took
// and however the reads ended (at a byte 26 too).
TEST(LastBytes, AreTheLastOnesFetchedWhateverThePieces) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>('a' + i % 26);
  bytes += "\r\nlast line\r\n";
  for (const std::size_t piece :
       {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4096}}) {
    for (const std::size_t kept :
         {std::size_t{1}, std::size_t{13}, std::size_t{64}, std::size_t{1000}}) {
      InputChannel in = InputChannel::fromBytes(bytes, "log", piece);
      in.keepLastBytes(kept);
      while (!in.atEnd()) in.readLineView();
      EXPECT_EQ(in.lastBytes(), bytes.substr(bytes.size() - std::min(kept, bytes.size())))
          << piece << " " << kept;
    }
  }
  InputChannel plain = InputChannel::fromBytes(bytes, "log");
  EXPECT_EQ(plain.lastBytes(), "");
}

// Why: the scan skips its "Off" search on a line said to hold no "f"; a
// line that holds one must never be said not to, whatever its place in the
// read blocks, while plain lines mostly are.
TEST(ReadLineView, NeverSaysALineHoldsNoWatchedByteWhenItDoes) {
  std::string bytes;
  std::vector<bool> holdsF;
  for (int i = 0; i < 3000; ++i) {
    const bool withF = i % 7 == 3;
    std::string line = "LINE " + std::to_string(i) + (withF ? " of" : " OK") +
                       std::string(static_cast<std::size_t>(i % 40), 'X');
    bytes += line + (i % 5 == 0 ? "\r" : "\r\n");
    holdsF.push_back(withF);
  }
  for (const std::size_t pieces : {std::size_t{0}, std::size_t{100}, std::size_t{4096}}) {
    InputChannel in = InputChannel::fromBytes(bytes, "watched", pieces);
    in.setWatchedByte('f');
    int saidNone = 0;
    for (std::size_t i = 0; i < holdsF.size(); ++i) {
      const InputChannel::LineView line = in.readLineView();
      if (holdsF[i]) {
        EXPECT_TRUE(line.mayHoldWatched) << i << " in pieces of " << pieces;
      }
      if (!line.mayHoldWatched) ++saidNone;
    }
    EXPECT_TRUE(in.atEnd());
    if (pieces != 100) {
      EXPECT_GT(saidNone, 1000) << pieces;
    }
  }
}

// Why: NULs and bytes 26 inside a line are dropped sixteen bytes at a time;
// the line must be what dropping them one by one gives, however densely
// they stand and wherever the steps of sixteen fall.
TEST(ReadLineView, DroppedBytesGoAsDroppingThemOneByOneWould) {
  std::mt19937 dice(2027);
  const auto roll = [&dice](int n) { return std::uniform_int_distribution<int>(0, n - 1)(dice); };
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 2000; ++i) {
    // From no dropped byte to nothing else.
    const int dropEvery = 1 + roll(8);
    std::string line;
    std::string kept;
    for (int n = roll(90); n > 0; --n) {
      if (roll(dropEvery) == 0) {
        line += roll(2) == 0 ? '\0' : '\x1a';
      } else {
        const char c = static_cast<char>('a' + roll(26));
        line += c;
        kept += c;
      }
    }
    bytes += line + "\r\n";
    expected.push_back(kept);
  }
  bytes += "END\r\n";
  expected.emplace_back("END");
  for (const std::size_t pieces : {std::size_t{0}, std::size_t{37}, std::size_t{4096}}) {
    InputChannel in = InputChannel::fromBytes(bytes, "dropped", pieces);
    in.setEndMark(InputChannel::EndMark::kOnlyTrailing);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_FALSE(in.atEnd()) << i;
      EXPECT_EQ(visible(std::string(in.readLineView().text)), visible(expected[i]))
          << "line " << i << " in pieces of " << pieces;
    }
    EXPECT_TRUE(in.atEnd());
  }
}

TEST(ReadLine, FailsBeyondTheTextLimit) {
  InputChannel fits = InputChannel::fromBytes(std::string(32767, 'x') + "\r\n", "fits", 100);
  EXPECT_EQ(fits.readLine().size(), 32767u);
  InputChannel over =
      InputChannel::fromBytes("ok\r\n" + std::string(32768, 'x') + "\r\n", "over", 100);
  EXPECT_EQ(over.readLine(), "ok");
  EXPECT_EQ(failureOf([&] { over.readLine(); }), "over line 2: a line is longer than 32767 bytes");
}

// A reader that can go on after a line over the limit gets the line cut at
// the limit, and the next line after it, wherever the pieces of the data
// fall; NULs and LFs in the long line count as they are read.
TEST(ReadLine, AViewGoesOnAfterALineOverTheLimit) {
  const std::string longLine =
      std::string(20000, 'x') + "\n" + std::string(1000, '\0') + std::string(20000, 'y') + "\x1a";
  const std::string bytes = "a\r\n" + longLine + "\r\nnext\r\n" + std::string(32767, 'z');
  for (const std::size_t piece : {std::size_t{0}, std::size_t{100}, std::size_t{65536}}) {
    InputChannel in = InputChannel::fromBytes(bytes, "log", piece);
    in.setEndMark(InputChannel::EndMark::kOnlyTrailing);
    EXPECT_EQ(in.readLineView().text, "a");
    const InputChannel::LineView over = in.readLineView();
    EXPECT_TRUE(over.overLimit) << piece;
    EXPECT_EQ(over.text, std::string(20000, 'x') + "\n" + std::string(12766, 'y')) << piece;
    EXPECT_EQ(in.lineNumber(), 3);
    const InputChannel::LineView next = in.readLineView();
    EXPECT_EQ(next.text, "next") << piece;
    EXPECT_FALSE(next.overLimit);
    const InputChannel::LineView last = in.readLineView();
    EXPECT_EQ(last.text.size(), 32767u) << piece;
    EXPECT_FALSE(last.overLimit);
    EXPECT_TRUE(in.atEnd());
  }
}

class InputFile : public InTempDirTest {};

TEST_F(InputFile, ALongLineComesBackWholeThroughARecordLength) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += static_cast<char>('0' + i % 10);
  writeFile(path("long.txt"), line + "\r\nend\r\n");
  InputChannel in = InputChannel::openForReading("long.txt", 100);
  EXPECT_EQ(in.readLine(), line);
  EXPECT_EQ(in.readLine(), "end");
  EXPECT_TRUE(in.atEnd());
}

// Large files are fetched in large pieces; a line end that straddles two
// pieces, and an end mark at the start of one, must read as anywhere else.
TEST_F(InputFile, LineEndsAcrossTheFetchOfALargeFile) {
  for (const char* between : {"\r\n", "\r"}) {
    const std::string a(32000, 'a');
    const std::string b(31000, 'b');
    // Places the CR of the third line at byte 65,535.
    const std::string c(65535 - (a.size() + 2) - (b.size() + 2), 'c');
    const std::string bytes = a + "\r\n" + b + "\r\n" + c + between + "tail\r\n";
    writeFile(path("big.txt"), bytes);
    InputChannel in = InputChannel::openForReading("big.txt");
    EXPECT_EQ(in.readLine(), a);
    EXPECT_EQ(in.readLine(), b);
    EXPECT_EQ(in.readLine(), c) << visible(between);
    EXPECT_EQ(in.readLine(), "tail") << visible(between);
    EXPECT_TRUE(in.atEnd());
  }
  // Three lines, then an end mark as the first byte of the second piece.
  const std::string x(30000, 'x');
  const std::string y(30000, 'y');
  const std::string z(65536 - 2 * (30000 + 2) - 2, 'z');
  writeFile(path("marked.txt"), x + "\r\n" + y + "\r\n" + z + "\r\n\x1amore\r\n");
  InputChannel in = InputChannel::openForReading("marked.txt");
  EXPECT_EQ(in.readLine(), x);
  EXPECT_EQ(in.readLine(), y);
  EXPECT_EQ(in.readLine(), z);
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(failureOf([&] { in.readLine(); }),
            "marked.txt line 4: cannot read a line: no data left (read past the end)");
}

TEST_F(InputFile, OpeningFailsWithoutAFile) {
  std::filesystem::create_directory(path("sub"));
  // A relative path is named with the directory it was looked up in.
  const std::string here = " in " + std::filesystem::current_path().string();
  const struct {
    std::string name;
    std::string failure;
  } kCases[] = {
      {"", "cannot open a file with an empty name"},
      {"missing.txt", "cannot open missing.txt" + here + ": No such file or directory"},
      {"nodir/file.txt", "cannot open nodir/file.txt" + here + ": No such file or directory"},
      {"sub", "cannot open sub" + here + ": Is a directory"},
      {path("missing.txt"), "cannot open " + path("missing.txt") + ": No such file or directory"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(failureOf([&] { InputChannel::openForReading(c.name); }), c.failure) << c.name;
  }
}

TEST_F(InputFile, AClosedChannelCannotBeRead) {
  writeFile(path("a.txt"), "one\r\ntwo\r\n");
  InputChannel in = InputChannel::openForReading("a.txt");
  EXPECT_EQ(in.readLine(), "one");
  in.close();
  EXPECT_FALSE(in.isOpen());
  EXPECT_THROW(in.readLine(), RunFailure);
  EXPECT_THROW(in.readTextField(), RunFailure);
  EXPECT_THROW(in.readNumberField(), RunFailure);
  EXPECT_THROW(in.atEnd(), RunFailure);
  in.close();  // closing again does nothing

  InputChannel again = InputChannel::openForReading("a.txt");
  EXPECT_EQ(again.readLine(), "one");
}

TEST_F(InputFile, FailureNamesTheFile) {
  writeFile(path("count.dat"), "");
  InputChannel in = InputChannel::openForReading("count.dat");
  const std::string failure = failureOf([&in] { in.readTextField(); });
  EXPECT_NE(failure.find("count.dat"), std::string::npos) << failure;
}

}  // namespace
}  // namespace talvenor
