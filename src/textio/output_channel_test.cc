/*
 * Checks, byte for byte, what an output channel writes: print-form items, tabs and zones,
 * quoted-list records, and files that are closed, left unclosed or hit by a failure. Format tests
 * mostly go through written, which runs a few calls on an in-memory channel and returns the bytes.
 * The file tests work in a temporary directory and read the result back, some comparing the whole
 * directory so that stray files show up too. One of them sets a fault plan to make a write fail.
 */
#include "textio/output_channel.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "fault_plan.h"
#include "platform/run_failure.h"
#include "test_support.h"

namespace talvenor {
namespace {

using testing::failureOf;
using testing::InTempDirTest;
using testing::readFile;
using testing::snapshot;
using testing::spaces;
using testing::visible;
using testing::writeFile;

// The bytes a sequence of print-form calls writes.
std::string written(const std::function<void(OutputChannel&)>& calls) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  calls(out);
  // Short outputs stay in the 512-byte buffer until closing, so without this the returned string
  // would lack them.
  out.close();
  return bytes;
}

TEST(PrintForm, WritesTextsAsTheyAre) {
  EXPECT_EQ(written([](OutputChannel& out) {
              out.writeText("ab");
              out.writeText("");
              // The explicit length keeps the NUL byte, where a plain C string would end. The
              // expected 9 bytes are 2 + 3 and two line ends of 2 each.
              out.writeText(std::string("\0\xff\"", 3));
              out.endLine();
              out.endLine();
            }),
            std::string("ab\0\xff\"\r\n\r\n", 9));
}

TEST(PrintForm, NumbersTakeASignPlaceAndATrailingSpace) {
  struct Case {
    float v;
    const char* expected;
  };
  // Negative zero is not below 0, so it takes the space and not the minus. 12345678 has eight
  // digits and is rounded to seven, which moves it to the exponent form.
  static const Case kCases[] = {
      {0.0f, " 0 "},      {5.0f, " 5 "},          {25.0f, " 25 "}, {-3.0f, "-3 "},
      {0.5f, " .5 "},     {-0.5f, "-.5 "},        {-0.0f, " 0 "},  {12345678.0f, " 1.234568E+07 "},
      {1e-8f, " 1E-08 "}, {-1234.5f, "-1234.5 "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(written([&c](OutputChannel& out) { out.writeNumber(c.v); }), c.expected) << c.v;
  }
}

TEST(PrintForm, ThreeDigitFieldsGoOutAsTheyAre) {
  EXPECT_EQ(written([](OutputChannel& out) {
              // 2.5 rounds up to 3; 999.5 rounds to 1000, which no longer fits three places and
              // gets the "%"; -0.4 rounds to 0 but keeps its minus. The fields follow each other
              // with nothing between them.
              for (const float v : {2.5f, 999.5f, 0.0f, -0.4f, 12345678.0f}) out.writeThreeDigit(v);
            }),
            "  3%1000  0 -0% 12E+06");
}

TEST(PrintForm, TwoCallsWithoutALineEndMakeOneLine) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  out.writeText("Calls today:");
  out.writeNumber(7.0f);
  // 12 bytes of text plus the 3 of " 7 ". Asking for the column in mid-line must not disturb what
  // is written after it.
  EXPECT_EQ(out.column(), 15);
  out.writeText("since midnight");
  out.endLine();
  out.close();
  EXPECT_EQ(bytes, "Calls today: 7 since midnight\r\n");
}

TEST(TabTo, MovesToTheColumnOrStartsANewLine) {
  struct Case {
    std::string before;
    int n;
    std::string expected;  // what tabTo adds
  };
  // The spaces added are (n - 1) mod 255 less the current column. With 8 columns used, n = 9 is
  // already in place and adds nothing, while n = 8 lies behind and starts a new line. The last
  // rows show which bytes count: tabs and other control bytes do not, bytes above 127 do.
  const Case kCases[] = {
      {"@X0ENd", 50, spaces(43)},
      {"12345678", 8, "\r\n" + spaces(7)},
      {"12345678", 9, ""},
      {"12345678", 10, " "},
      {"12345678", 1, "\r\n"},
      {"", 0, ""},
      {"", 1, ""},
      {"", -5, ""},
      {"abc", 0, "\r\n"},
      {"", 2, " "},
      {"", 255, spaces(254)},
      {"", 256, ""},  // t = 255 mod 255 = 0
      {"", 257, " "},
      {"", 300, spaces(44)},  // t = 299 mod 255 = 44
      {"abc", 256, "\r\n"},
      {"\r\n\r\nab", 5, "  "},  // the count starts again at each CR
      {"ab\rcd", 5, "  "},
      {"ab\ncd", 6, " "},  // an LF alone does not
      {"@X0F" + std::string(77, '\x1d'), 6, " "},
      {"\t\t\t", 3, "  "},
      {"\xff\xe1", 4, " "},
  };
  for (const auto& c : kCases) {
    const std::string got = written([&c](OutputChannel& out) {
      out.writeText(c.before);
      out.tabTo(c.n);
    });
    EXPECT_EQ(visible(got), visible(c.before + c.expected))
        << visible(c.before) << " tabTo " << c.n;
  }
}

TEST(TabTo, TheNextTextLandsInTheColumn) {
  const std::string bytes = written([](OutputChannel& out) {
    out.writeText("@X0ENd");
    out.tabTo(50);
    out.writeText("Q");
    out.writeText("12");
    // "Q12" ends at column 52, past the target 7, so the tab starts a new line and "Y" lands 7
    // bytes into it.
    out.tabTo(8);
    out.writeText("Y");
  });
  const auto lineEnd = bytes.find("\r\n");
  // Stops the test if there is no line end, because npos + 2 would wrap round to a small number in
  // the last check.
  ASSERT_NE(lineEnd, std::string::npos);
  EXPECT_EQ(bytes.find('Q'), 49u);
  EXPECT_EQ(bytes.find('Y') - (lineEnd + 2), 7u);
}

// Why: the column count is eight bits wide, so after 255 bytes a tab
// measures from 0 again and does not start a new line.
TEST(TabTo, ColumnCountWrapsAfter255) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  out.writeText(std::string(255, 'x'));
  EXPECT_EQ(out.column(), 255);
  out.writeText("y");
  EXPECT_EQ(out.column(), 0);
  // The count stands at 0 after 256 bytes, so these 44 bring it to 44 and the tab to 50 adds 49 -
  // 44 = 5 spaces on the same line. The tab to 10 then aims at 9, behind 49, and breaks the line.
  out.writeText(std::string(44, 'z'));  // 300 bytes on the line, count 44
  out.tabTo(50);
  EXPECT_EQ(out.column(), 49);
  out.tabTo(10);  // passed: a new line
  out.close();
  EXPECT_EQ(bytes,
            std::string(255, 'x') + "y" + std::string(44, 'z') + spaces(5) + "\r\n" + spaces(9));
}

TEST(PrintForm, ColumnCountSkipsControlBytes) {
  // Must be declared before the channel: the channel is not closed here, so its destructor appends
  // the pending bytes to this string.
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  out.writeText("@X0F");
  out.writeText(std::string(77, '\x1d'));
  EXPECT_EQ(out.column(), 4);
  out.writeText(std::string("\0\t\n\x1b", 4));
  EXPECT_EQ(out.column(), 4);
  out.writeText("\r");
  EXPECT_EQ(out.column(), 0);
}

TEST(PrintForm, ALongLineIsNotBroken) {
  // Longer than the 255 the column count can hold, so neither the width nor the wrap of the count
  // may put in a break.
  const std::string line(300, 'L');
  EXPECT_EQ(written([&line](OutputChannel& out) {
              out.writeText(line);
              out.endLine();
            }),
            line + "\r\n");
}

TEST(NextZone, MovesToTheFirstColumnOfTheNextZone) {
  struct Case {
    std::size_t before;
    std::size_t added;
  };
  // Zones are 14 columns wide, and the spaces added are 14 less the remainder of the column. From
  // 250 the remainder is 12, so 2 are added; from 14 or 28 it is 0, so a full 14 are.
  static const Case kCases[] = {
      {0, 14}, {1, 13}, {13, 1}, {14, 14}, {15, 13}, {27, 1}, {28, 14}, {250, 2}, {251, 1},
  };
  for (const auto& c : kCases) {
    const std::string got = written([&c](OutputChannel& out) {
      out.writeText(std::string(c.before, 'a'));
      out.nextZone();
    });
    EXPECT_EQ(got, std::string(c.before, 'a') + spaces(c.added)) << c.before;
  }
}

TEST(WriteRecord, QuotesTextsAndWritesNumbersBare) {
  const OutputChannel::RecordValue values[] = {std::string_view("N"), std::string_view(" 2"), 25.0f,
                                               0.0f, -3.0f};
  const std::string bytes = written([&values](OutputChannel& out) { out.writeRecord(values); });
  EXPECT_EQ(bytes, "\"N\",\" 2\",25,0,-3\r\n");
  // Counts the quotes, commas and CR LF: 3 + 1 + 4 + 1 + 2 + 1 + 1 + 1 + 2 + 2 = 18. Numbers carry
  // no space before or after, unlike in print form.
  EXPECT_EQ(bytes.size(), 18u);
}

TEST(WriteRecord, KeepsEveryByteOfATextAndEachNumberText) {
  // The comma and the quotes inside the first text go out unchanged, and an empty text still gets
  // its pair of quotes.
  const OutputChannel::RecordValue values[] = {std::string_view(" a,\"b\" "), 0.5f, -0.25f,
                                               12345678.0f, std::string_view("")};
  EXPECT_EQ(written([&values](OutputChannel& out) { out.writeRecord(values); }),
            "\" a,\"b\" \",.5,-.25,1.234568E+07,\"\"\r\n");
  // A single value has no comma on either side.
  const OutputChannel::RecordValue one[] = {7.0f};
  EXPECT_EQ(written([&one](OutputChannel& out) { out.writeRecord(one); }), "7\r\n");
}

// The tests open bare names and read them back through path(), so the working directory has to be
// the temporary one.
class OutputFile : public InTempDirTest {};

TEST_F(OutputFile, WritingEmptiesAnExistingFile) {
  writeFile(path("ti1.wrk"), "old content\r\n");
  OutputChannel out = OutputChannel::openForWriting("ti1.wrk");
  // Nothing is pending, so closing writes no bytes; the old content went when the file was opened.
  out.close();
  EXPECT_EQ(readFile(path("ti1.wrk")), "");
}

TEST_F(OutputFile, WritingCreatesTheFileWithExactlyTheBytesWritten) {
  // The size 100 is raised to 64 KB, far above the roughly 1.1 KB written here, so the bytes reach
  // the file at closing. The file itself must exist from opening on.
  OutputChannel out = OutputChannel::openForWriting("bull1.tmp", 100);
  EXPECT_TRUE(testing::exists(path("bull1.tmp")));
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const std::string line =
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i), '.');
    out.writeText(line);
    out.endLine();
    expected += line + "\r\n";
  }
  out.writeText("open line");
  out.close();
  EXPECT_EQ(readFile(path("bull1.tmp")), expected + "open line");
}

TEST_F(OutputFile, AStopKeepsTheBytesWrittenSoFar) {
  {
    OutputChannel out = OutputChannel::openForWriting("lc1.wrk");
    out.writeText("JOHN SMITH");
    out.endLine();
    // The channel leaves its block unclosed, so the destructor hands the pending bytes to the
    // plain file, the unfinished line included.
    out.writeText("half");
  }
  EXPECT_EQ(readFile(path("lc1.wrk")), "JOHN SMITH\r\nhalf");
}

TEST_F(OutputFile, AClosedChannelCannotBeWritten) {
  OutputChannel out = OutputChannel::openForWriting("a.txt");
  out.writeText("x");
  out.close();
  EXPECT_FALSE(out.isOpen());
  // Each writer checks for an open channel before it stores anything, so the refused bytes cannot
  // turn up in the file. The second close below is allowed and does nothing.
  EXPECT_THROW(out.writeText("y"), RunFailure);
  EXPECT_THROW(out.endLine(), RunFailure);
  const OutputChannel::RecordValue one[] = {1.0f};
  EXPECT_THROW(out.writeRecord(one), RunFailure);
  out.close();
  EXPECT_EQ(readFile(path("a.txt")), "x");
}

TEST_F(OutputFile, OpeningFailsWhereNoFileCanBe) {
  std::filesystem::create_directory(path("sub"));
  // An empty name, a directory that does not exist, and a name already taken by a directory.
  for (const char* name : {"", "nodir/file.txt", "sub"}) {
    EXPECT_THROW(OutputChannel::openForWriting(name), RunFailure) << name;
  }
}

// Why: a work file is the run's own; whatever stands under its name (a
// read-only copy, another account's file, a link) is not written but
// replaced by a new file.
TEST_F(OutputFile, WritingReplacesAReadOnlyLeftoverByANewFile) {
  writeFile(path("ti1.wrk"), "keep");
  // Opening this file for writing in place would normally be refused. On POSIX systems removing it
  // takes write permission on the directory, not on the file, so a new file can still take its
  // name.
  std::filesystem::permissions(path("ti1.wrk"), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
  OutputChannel out = OutputChannel::openForWriting("ti1.wrk");
  out.writeText("new");
  out.close();
  EXPECT_EQ(readFile(path("ti1.wrk")), "new");
}

TEST_F(OutputFile, ALeftoverTheRunMayNotRemoveFails) {
#ifdef _WIN32
  GTEST_SKIP() << "a directory's permissions do not keep its files on Windows";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may remove any file";
  // Mode 0555 takes away the write permission that removing an entry needs; 0755 gives it back
  // afterwards, so the directory can be emptied again.
  std::filesystem::create_directory(path("ro"));
  writeFile(path("ro/ti1.wrk"), "keep");
  ::chmod(path("ro").c_str(), 0555);
  EXPECT_EQ(failureOf([] { OutputChannel::openForWriting("ro/ti1.wrk"); }),
            "cannot remove the leftover ro/ti1.wrk: Permission denied");
  ::chmod(path("ro").c_str(), 0755);
  EXPECT_EQ(readFile(path("ro/ti1.wrk")), "keep");
#endif
}

TEST_F(OutputFile, DiskFullFailsNamingTheFile) {
  // Makes the first write fail with ENOSPC and compares the whole message, file name included. The
  // plan is cleared before the check, so that later file operations run as usual.
  const auto expectDiskFull = [](const std::string& name, const std::function<void()>& write) {
    platform::setFaultPlan(
        {.operation = platform::FileOperation::kWrite, .occurrence = 1, .error = ENOSPC});
    const std::string failure = failureOf(write);
    platform::setFaultPlan({});
    EXPECT_EQ(failure, "cannot write " + name + ": No space left on device");
  };
  // The bytes still in the buffer, at closing.
  expectDiskFull("ti1.wrk", [] {
    OutputChannel out = OutputChannel::openForWriting("ti1.wrk");
    out.writeText("x");
    out.close();
  });
  // A buffer that fills up: whatever the record length, a file is written
  // in pieces of 64 KB.
  expectDiskFull("bull1.tmp", [] {
    OutputChannel out = OutputChannel::openForWriting("bull1.tmp", 100);
    // Exactly 64 KB reaches the limit, so the write happens inside writeText and fails there,
    // without any close.
    out.writeText(std::string(64 * 1024, 'x'));
  });
}

// Where the history's text goes on after its old lines: an end mark among
// the last 128 bytes is written over, and what follows it was never data.
TEST(AppendPoint, IsTheFirstEndMarkAmongTheLast128BytesElseTheEnd) {
  const std::string longTail(200, 't');
  struct Case {
    std::string old;
    std::string kept;
  };
  // The edge lies at 128 bytes: a mark followed by 127 bytes is found, one followed by 128 is not.
  // With 200 bytes before the mark and 127 after it, the search starts at index 200, right on the
  // mark. "\x1a" and "b" are separate literals because a hex escape would take in the "b" as a
  // further digit.
  const Case kCases[] = {
      {"", ""},
      {"a\r\n", "a\r\n"},
      {"a\r\n\x1a", "a\r\n"},
      {"a\r\n\x1a\x1a", "a\r\n"},
      {"open", "open"},
      {"a\r\n\x1a"
       "b",
       "a\r\n"},
      {"\x1a", ""},
      {"a\r\n\x1a"
       "old bytes after the mark\r\n",
       "a\r\n"},
      // An end mark before the last 128 bytes stays where it is.
      {"\x1a" + longTail, "\x1a" + longTail},
      {"\x1a" + std::string(128, 't'), "\x1a" + std::string(128, 't')},
      {"\x1a" + std::string(127, 't'), ""},
      {longTail + "\x1a" + std::string(127, 'u'), longTail},
      {"\x1a" + longTail + "\x1a", "\x1a" + longTail},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(visible(c.old.substr(0, appendPointOf(c.old))), visible(c.kept)) << visible(c.old);
  }
}

TEST_F(OutputFile, ReplacingLeavesTheOldFileUntilClosed) {
  writeFile(path("count.dat"), "12-21-1993\r\n 5 \r\n");
  OutputChannel out = OutputChannel::openForReplacing("count.dat");
  out.writeText(std::string(2000, 'n'));  // more than one buffer
  out.endLine();
  // Read while the channel is still open: the new text must not show under the old name before the
  // close.
  EXPECT_EQ(readFile(path("count.dat")), "12-21-1993\r\n 5 \r\n");
  out.close();
  EXPECT_EQ(readFile(path("count.dat")), std::string(2000, 'n') + "\r\n");
  // One entry in the directory means that the replacement left no helper file behind.
  EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
}

TEST_F(OutputFile, ReplacingCreatesAMissingFile) {
  OutputChannel out = OutputChannel::openForReplacing("count.dat");
  out.writeText("x");
  out.close();
  // Compares the whole directory, so the test fails on any extra file as well as on wrong content.
  EXPECT_EQ(snapshot(dir_.path()), (std::map<std::string, std::string>{{"count.dat", "x"}}));
}

TEST_F(OutputFile, AReplacementNotClosedLeavesNoTrace) {
  writeFile(path("count.dat"), "old\r\n");
  {
    OutputChannel out = OutputChannel::openForReplacing("count.dat");
    // Leaving the block without a close drops the new text, since only closing commits it. The old
    // file must be unchanged and stand alone in the directory.
    out.writeText(std::string(2000, 'n'));
    out.endLine();
  }
  EXPECT_EQ(snapshot(dir_.path()), (std::map<std::string, std::string>{{"count.dat", "old\r\n"}}));
}

// The count is taken only when a tab or a zone asks for it, and must still
// cover bytes already handed to the file in an earlier piece.
TEST_F(OutputFile, ColumnCountGoesOnAcrossTheFilesPieces) {
  {
    OutputChannel out = OutputChannel::openForWriting("wide.txt");
    out.writeText("ab\r\n");
    out.writeText(std::string(64 * 1024 + 20, '\x1d'));  // no column: control bytes
    // Both long texts pass the 64 KB limit, so each is handed to the file at once and the buffer
    // is empty when the tab asks for its column. The count kept from those pieces is 65,545 -
    // 65,536 = 9, and a tab to 12 adds 11 - 9 = 2 spaces.
    out.writeText(std::string(64 * 1024 + 9, 'x'));      // 65,545 columns: 9 in eight bits
    out.tabTo(12);
    out.writeText("|");
    out.close();
  }
  EXPECT_EQ(readFile(path("wide.txt")), "ab\r\n" + std::string(64 * 1024 + 20, '\x1d') +
                                            std::string(64 * 1024 + 9, 'x') + spaces(2) + "|");
}

}  // namespace
}  // namespace talvenor
