/*
 * Checks the record line in both directions: the exact bytes written for a call, and the values
 * read back from them. The in-memory helper gives the bytes a record should have, and the
 * round-trip test holds the file on disk against those bytes before reading it through two
 * separate channels, once by whole lines and once by fields. The later tests take line text
 * directly, for the date and time lookup, the comparison of raw text with a written field, and the
 * loading of non-blank lines.
 */
#include "board/history_file.h"

#include <gtest/gtest.h>

#include <string>

#include "board/work_files.h"
#include "test_support.h"

namespace talvenor {
namespace {

using testing::describe;
using testing::InTempDirTest;
using testing::janeRoe;
using testing::readFile;
using testing::visible;

// Names and cities of the longest kind the logon line gives: 43 characters.
CallerRecord longRecord() {
  // Fields not set below, such as the date, the status and the time, keep the values of the shared
  // sample call, and the expected line of the length test spells them out.
  CallerRecord r = janeRoe();
  r.name = "BARTHOLOMEW ALEXANDER MONTGOMERY-FITZWILLIA";
  r.speed = "115200";
  r.node = "1234";
  r.city = "SAINT-JEAN-SUR-RICHELIEU, QUEBEC, CANADA  X";
  r.minutes = 1234;
  r.uploads = 17;
  r.downloads = 250;
  r.messages = 3;
  return r;
}

// The result includes the closing CR LF, which the round trip cuts off again. The channel is given
// a pointer to the local string, so it is closed before that string is returned.
std::string lineOf(const CallerRecord& record) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  HistoryFile::writeRecordLine(out, record);
  out.close();
  return bytes;
}

TEST(HistoryFileLine, JaneRoeIsSeventyThreeCharactersAndCrLf) {
  const std::string line = lineOf(janeRoe());
  EXPECT_EQ(line,
            "\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,\"ELM CREEK, IL\","
            "\"21:07\"\r\n");
  // 73 characters of record and the two bytes of CR LF.
  EXPECT_EQ(line.size(), 75u);
}

TEST(HistoryFileLine, RecordLines) {
  struct Case {
    const char* label;
    CallerRecord record;
    std::string expected;
  };
  CallerRecord fractions = janeRoe();
  fractions.minutes = 12.5f;
  // A large counter has to come out as plain digits, with no exponent and no grouping.
  fractions.downloads = 1000000;
  CallerRecord negative = janeRoe();
  negative.minutes = -3;
  CallerRecord quoted = janeRoe();
  quoted.name = "JOHN \"JJ\" DOE";
  quoted.city = "\"BIG\" TOWN";
  // A field that is nothing but a double quote must still come out as one character between its
  // own quotes.
  quoted.speed = "\"";
  CallerRecord spaced = janeRoe();
  spaced.name = "  PADDED  ";
  // The empty record shows that no field is left out: an empty text is a bare pair of quotes and a
  // zero counter is written as 0, so there are still eleven fields.
  const Case cases[] = {
      {"all empty", CallerRecord{}, "\"\",\"\",\"\",\"\",0,\"\",0,0,0,\"\",\"\"\r\n"},
      {"fractions and large counters", fractions,
       "\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",12.5,\"N\",0,1000000,1,\"ELM CREEK, IL\","
       "\"21:07\"\r\n"},
      {"negative minutes", negative,
       "\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",-3,\"N\",0,2,1,\"ELM CREEK, IL\","
       "\"21:07\"\r\n"},
      {"double quotes become apostrophes", quoted,
       "\"JOHN 'JJ' DOE\",\"'\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,\"'BIG' TOWN\","
       "\"21:07\"\r\n"},
      {"spaces kept inside the quotes", spaced,
       "\"  PADDED  \",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,\"ELM CREEK, IL\","
       "\"21:07\"\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible(lineOf(c.record)), visible(c.expected)) << c.label;
  }
}

TEST(HistoryFileLine, LongRecordIsOneLineOfMoreThanOneHundredTwentyBytes) {
  const std::string line = lineOf(longRecord());
  EXPECT_EQ(line,
            "\"BARTHOLOMEW ALEXANDER MONTGOMERY-FITZWILLIA\",\"115200\",\"1234\",\"03-14-94\","
            "1234,\"N\",17,250,3,\"SAINT-JEAN-SUR-RICHELIEU, QUEBEC, CANADA  X\",\"21:07\"\r\n");
  // The line has 144 characters, 146 bytes with CR LF, so it is longer than `kRecordLength`. The
  // round trip below includes this record to show that reading with that length does not split it.
  EXPECT_GT(line.size(), 120u);
}

class HistoryFileRoundTrip : public InTempDirTest {};

// Each record is written to a history file, then read back with the
// history's record length both as a whole line and field by field.
TEST_F(HistoryFileRoundTrip, WrittenRecordReadsBackAsTheSameElevenValues) {
  CallerRecord fraction = janeRoe();
  // 0.25 is exact in a float, so the value read back can be compared without a tolerance.
  fraction.minutes = 0.25f;
  fraction.status = "";
  CallerRecord commas = janeRoe();
  commas.name = "ROE, JANE";
  // A city made only of commas fails the field-by-field reading if commas inside quotes are taken
  // as separators.
  commas.city = ",,";
  const CallerRecord records[] = {janeRoe(), CallerRecord{}, longRecord(), fraction, commas};

  std::string expectedFile;
  OutputChannel out = OutputChannel::openForWriting(SharedFiles::kHistory);
  for (const CallerRecord& record : records) {
    HistoryFile::writeRecordLine(out, record);
    // The expected file is the single lines joined, so anything the shared channel put between two
    // records would show up in the comparison.
    expectedFile += lineOf(record);
  }
  out.close();
  EXPECT_EQ(readFile(path(SharedFiles::kHistory)), expectedFile);

  InputChannel lines =
      InputChannel::openForReading(SharedFiles::kHistory, HistoryFile::kRecordLength);
  for (const CallerRecord& record : records) {
    const std::string line = lineOf(record);
    // `readLine` gives the line without its line end, so the expected text loses its last two
    // bytes, CR and LF.
    EXPECT_EQ(lines.readLine(), line.substr(0, line.size() - 2));
  }
  EXPECT_TRUE(lines.atEnd());
  lines.close();

  // A second channel starts again at the first byte, since the first one has been read to its end.
  InputChannel in = InputChannel::openForReading(SharedFiles::kHistory, HistoryFile::kRecordLength);
  for (const CallerRecord& record : records) {
    const CallerRecord back = HistoryFile::readRecord(in);
    EXPECT_EQ(describe(back), describe(record)) << visible(lineOf(record));
  }
  EXPECT_TRUE(in.atEnd());
  in.close();
}

TEST(HistoryFileRead, NodeKeepsItsLeadingSpaceAndCityItsComma) {
  InputChannel in = InputChannel::fromBytes(
      "\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,\"ELM CREEK, IL\","
      "\"21:07\"\r\n",
      "bull");
  const CallerRecord back = HistoryFile::readRecord(in);
  EXPECT_EQ(back.node, " 3");
  EXPECT_EQ(back.city, "ELM CREEK, IL");
  EXPECT_EQ(back.time, "21:07");
  EXPECT_TRUE(in.atEnd());
}

// Why: a double quote in a logged name would otherwise cut that text and put
// every later field of the history out of step.
TEST(HistoryFileRead, DoubleQuotesInTextsLeaveTheFieldsInStep) {
  CallerRecord quoted = janeRoe();
  quoted.name = "JOHN \"JJ\" DOE";
  quoted.city = "\"BIG\" TOWN, \"X\"";
  // The plain record behind the quoted one is the real check: it reads back correctly only if the
  // first read took exactly its own eleven fields.
  InputChannel in = InputChannel::fromBytes(lineOf(quoted) + lineOf(janeRoe()), "bull");
  CallerRecord expected = quoted;
  // Reading does not turn the apostrophes back into double quotes, so the values differ from the
  // ones written.
  expected.name = "JOHN 'JJ' DOE";
  expected.city = "'BIG' TOWN, 'X'";
  EXPECT_EQ(describe(HistoryFile::readRecord(in)), describe(expected));
  EXPECT_EQ(describe(HistoryFile::readRecord(in)), describe(janeRoe()));
  EXPECT_TRUE(in.atEnd());
}

// Why: the catch-up passes over most calls by the date and time the
// history's newest line holds, and a logon line's bytes are compared with
// them as a text field is written.
TEST(HistoryFileFields, DateAndTimeOfARecordLine) {
  // An empty field is found and gives an empty text, while a missing one gives nothing. The
  // three-field line has six double quotes: there is no seventh and eighth to hold a date, but the
  // last two still enclose "C", which is taken as the time.
  static const struct {
    std::string line;
    std::optional<std::string> date;
    std::optional<std::string> time;
  } kCases[] = {
      {HistoryFile::recordLineOf(janeRoe()), "03-14-94", "21:07"},
      {HistoryFile::recordLineOf({}), "", ""},
      {"\"A\",\"B\",\"C\"", std::nullopt, "C"},
      {"not a record", std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(HistoryFile::dateOf(c.line), c.date) << c.line;
    EXPECT_EQ(HistoryFile::timeOf(c.line), c.time) << c.line;
  }
  // Only the first argument is converted before the comparison. A double quote in it matches an
  // apostrophe in the field, but a field holding a double quote matches no raw text, and a shorter
  // text is no match either.
  EXPECT_TRUE(HistoryFile::writesAs("03\"14-94", "03'14-94"));
  EXPECT_FALSE(HistoryFile::writesAs("03'14-94", "03\"14-94"));
  EXPECT_FALSE(HistoryFile::writesAs("03-14-9", "03-14-94"));
}

TEST(HistoryFileLines, NonBlankLinesAsTheUpdateLoadsThem) {
  // Trailing spaces go but the leading ones of "  B" stay, and a line of spaces alone counts as
  // blank. The 1A byte ends the text, so "C" is kept and the " D" after it is not.
  EXPECT_EQ(HistoryFile::nonBlankLines("A  \r\n\r\n   \r\n  B\r\nC\x1a D\r\n"),
            (std::vector<std::string>{"A", "  B", "C"}));
  EXPECT_EQ(HistoryFile::nonBlankLines(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvenor
