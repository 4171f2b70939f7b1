/*
 * Holds the bulletin to its exact bytes, made in memory from record lines with a clock that stands
 * still. Most expected texts are put together from shared header, footer and row pieces, and
 * bulletinOf joins them around the rows under test. Single rows go straight to writeRow, whole
 * bulletins through the writeBulletin helpers, and the stop in mid-list through make. Both sides
 * of most comparisons pass through visible, so that a failure can be read despite control bytes.
 * The shared constants are built from one another and are initialised from top to bottom, so a
 * piece must stand above those that use it.
 */
#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/run_failure.h"
#include "test_support.h"

namespace talvenor {
namespace {

using platform::FixedClock;

using testing::crlf;
using testing::moment;
using testing::RecordFields;
using testing::recordLine;
using testing::splitLines;
using testing::visible;

// Bulletin lines are mostly runs of spaces between colour codes.
constexpr auto sp = &testing::spaces;

// The width a user sees once the board has replaced the colour codes.
std::size_t visibleWidth(const std::string& line) {
  // Takes hex digits in either case, as the board's codes do.
  auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  std::size_t width = 0;
  // A clear takes five bytes and a colour code four, both without width; any other byte is one
  // column. The length test before a colour code keeps the four reads within the line, so a code
  // cut off at the end counts as text. The credit line has 21 + 4 + 46 = 71 bytes and a width of
  // 67.
  for (std::size_t i = 0; i < line.size();) {
    if (line.compare(i, 5, "@CLS@") == 0) {
      i += 5;
    } else if (i + 3 < line.size() && line[i] == '@' && line[i + 1] == 'X' && isHex(line[i + 2]) &&
               isHex(line[i + 3])) {
      i += 4;
    } else {
      ++width;
      ++i;
    }
  }
  return width;
}

// writeSeparator repeats character code 29, written here in hex as 1d, 77 times.
const std::string kSeparator = "@X0F" + std::string(77, '\x1d');

// The gaps are what tabTo fills, with colour codes counted as columns. Here "@X0F @CLS@ @X09" is
// 15 bytes, so the next column is 16 and the tab to 24 adds 8 spaces.
const std::string kLine1 = "@X0F @CLS@ @X09" + sp(8) + "         TALVENOR VERSION 1.1";
const std::string kLine2 = sp(21) + "@X07" + BulletinWriter::kCreditText;
// "@X0ENd" ends at column 6, so the tab to 50 adds 43 spaces. Changing a title's length changes
// the gap after it and not the place of the next title.
const std::string kLine4 = "@X0ENd" + sp(43) + "@X03Logon" + sp(1) + "@X04Time" + sp(1) +
                           "@X05Connect" + sp(1) + "@X06Msgs" + sp(3) + "@X07Files   ";
const std::string kLine5 = "@X0E#" + sp(3) + "@X09Date" + sp(2) + "@X0AUser" + sp(14) +
                           "@X0BCalling From" + sp(5) + "@X03Time" + sp(3) + "@X04On" + sp(3) +
                           "@X05Speed" + sp(2) + "@X06Left" + sp(1) + "@X0F Up" + sp(2) + " @X0CDn";
// The empty third entry is the blank line between the credit and the column titles.
const std::vector<std::string> kHeader = {kLine1, kLine2, "", kLine4, kLine5, kSeparator};

// Footer of a run at 12-22-2026 13:05:09.50 with a daily count of 7.
const std::vector<std::string> kFooter = {
    kSeparator,
    sp(19) + "@X0ELast Processed at 13:05:10 On 12-22-2026",
    sp(19) + "@X0A  " + " 7 " + sp(2) + "Calls Received Since Midnight",
};

// Ends with kFooter, so it suits only bulletins made at the default moment with a count of 7;
// other footers are put together by their own test.
std::string bulletinOf(const std::vector<std::string>& rows) {
  std::vector<std::string> lines = kHeader;
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.insert(lines.end(), kFooter.begin(), kFooter.end());
  return crlf(lines);
}

// Passes no listing, so a record that cannot be read is named by its line in "bull7.tmp", the list
// name given here, and not by a line of the history.
std::string writeBulletin(const std::string& list, float dailyCount, platform::LocalTime at) {
  FixedClock clock(at);
  InputChannel in = InputChannel::fromBytes(list, "bull7.tmp");
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  BulletinWriter::writeBulletin(in, out, dailyCount, clock);
  out.close();
  return bytes;
}

// The moment and the count are the ones kFooter is written for; the three have to change together.
std::string writeBulletin(const std::string& list) {
  return writeBulletin(list, 7.0f, testing::runMoment());
}

// The row of janeRoe(), in which each item ends before the next one's column. The last item starts
// at column 111 and takes 4 + 3 bytes, which makes 117.
const std::string kWorkedRow =
    "@X3E 3 @X3B03-14 @X30JANE Q ROE         @X31ELM CREEK, IL    @X3A21:07 @X3F 45  @X35 14400  "
    "@X38  1  @X31  0  @X34  2";

// The channel is new, so the row starts at column 1 without a header before it.
TEST(BulletinRow, WorkedRowFillsItsColumns) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  BulletinWriter::writeRow(out, testing::janeRoe());
  out.close();

  EXPECT_EQ(visible(bytes), visible(kWorkedRow + "\r\n"));
  // Checks the expected text itself, so that a slip in its hand-typed spaces is not taken for the
  // right layout.
  EXPECT_EQ(kWorkedRow.size(), 117u);
}

// With no rows the header's separator and the footer's stand directly one after the other.
TEST(Bulletin, EmptyListGoesFromHeaderStraightToFooter) {
  // Written out and not taken from kHeader and kFooter, so those constants are themselves held to
  // a second copy.
  const std::string expected = crlf({
      "@X0F @CLS@ @X09        "
      "         TALVENOR VERSION 1.1",
      sp(21) + "@X07" + BulletinWriter::kCreditText,
      "",
      "@X0ENd" + sp(43) + "@X03Logon @X04Time @X05Connect @X06Msgs   @X07Files   ",
      "@X0E#   @X09Date  @X0AUser" + sp(14) +
          "@X0BCalling From     @X03Time   @X04On   @X05Speed  @X06Left @X0F Up   @X0CDn",
      "@X0F" + std::string(77, '\x1d'),
      "@X0F" + std::string(77, '\x1d'),
      sp(19) + "@X0ELast Processed at 13:05:10 On 12-22-2026",
      sp(19) + "@X0A   7   Calls Received Since Midnight",
  });
  EXPECT_EQ(visible(writeBulletin("")), visible(expected));
}

TEST(Bulletin, CreditLineFitsTheScreen) {
  const std::vector<std::string> lines = splitLines(writeBulletin(""));
  // An assertion, as the checks below read the second line and must not run without it.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], sp(21) + "@X07" + BulletinWriter::kCreditText);
  EXPECT_LE(visibleWidth(lines[1]), 80u) << visible(lines[1]);
  // visibleWidth counts a control byte as a column like any other, so the width alone would not
  // catch one in the credit.
  for (const char c : std::string(BulletinWriter::kCreditText)) {
    EXPECT_GE(static_cast<unsigned char>(c), 32) << visible(lines[1]);
  }
}

// Covers both date colours and both ends of the number widths. The second digit of the day chooses
// the colour: 4 and 2 are even and give @X3B, 3 is odd and gives @X39. "14400/AR" keeps only its
// last six characters, "400/AR".
TEST(Bulletin, ThreeCallersNewestFirst) {
  const std::string list =
      "\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,\"ELM CREEK, IL\",\"21:07\"\r\n"
      "\"JOHN DOE\",\"9600\",\"12\",\"03-13-94\",8,\"A\",1,0,0,\"RIVERTON\",\"21:42\"\r\n"
      "\"MAY FOX\",\"14400/AR\",\"23\",\"03-12-94\",120,\"N\",3,14,2,\"LAKE CITY\",\"00:05\"\r\n";
  const std::string expected = bulletinOf({
      "@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
          "@X3A21:07 @X3F 45  @X35 14400  @X38  1  @X31  0  @X34  2",
      "@X3E12 @X3903-13 @X30JOHN DOE" + sp(11) + "@X31RIVERTON" + sp(9) +
          "@X3A21:42 @X3F  8  @X35  9600  @X38  0  @X31  1  @X34  0",
      "@X3E23 @X3B03-12 @X30MAY FOX" + sp(12) + "@X31LAKE CITY" + sp(8) +
          "@X3A00:05 @X3F120  @X35400/AR  @X38  2  @X31  3  @X34 14",
  });
  const std::string got = writeBulletin(list);
  EXPECT_EQ(visible(got), visible(expected));
  for (const std::string& line : splitLines(got)) {
    // Only the rows begin with the node's colour. None of these three has an item too long for its
    // place, so each has the full 117 bytes on one line.
    if (line.rfind("@X3E", 0) == 0) {
      EXPECT_EQ(line.size(), 117u) << visible(line);
    }
  }
}

// One row that differs from the worked row in a single field. Fields a case does not set keep the
// defaults of RecordFields, which are the worked row's values.
struct RowCase {
  const char* what;
  RecordFields fields;
  std::vector<std::string> rowLines;  // the row as it stands in the bulletin
};

// The rest of the worked row from the time item on.
const std::string kWorkedFromTime = "@X3A21:07 @X3F 45  @X35 14400  @X38  1  @X31  0  @X34  2";

// The cases stand on both sides of the point where an item reaches the next column. A name of 19
// ends at 18 + 4 + 19 = 41, so the city follows with no space; a name of 20 would reach 42, and
// tabTo then starts a new line and fills it up to column 41. Minutes work alike: a number over
// three digits gets a "%" before it, so 1000 ends at 72 + 4 + 5 = 81, just in time for the speed,
// and 99999 goes past it.
const RowCase kRowCases[] = {
    {"name of 19 characters ends just before the city",
     {.name = "ABCDEFGHIJKLMNOPQRS"},
     {"@X3E 3 @X3B03-14 @X30ABCDEFGHIJKLMNOPQRS@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"name of 20 characters passes column 41",
     {.name = "ABCDEFGHIJKLMNOPQRST"},
     {"@X3E 3 @X3B03-14 @X30ABCDEFGHIJKLMNOPQRST",
      sp(40) + "@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"name of 25 characters is cut to 20",
     {.name = "ABCDEFGHIJKLMNOPQRSTUVWXY"},
     {"@X3E 3 @X3B03-14 @X30ABCDEFGHIJKLMNOPQRST",
      sp(40) + "@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"node of 4 characters passes column 8",
     {.node = "1234"},
     {"@X3E1234",
      sp(7) + "@X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"empty node",
     {.node = ""},
     {"@X3E   @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"city of 20 characters is cut to 16",
     {.city = "SOUTH BURLINGTON, VT"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31SOUTH BURLINGTON " + kWorkedFromTime}},
    {"minutes of 1000 still end before the speed",
     {.minutes = "1000"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      "@X3A21:07 @X3F%1000@X35 14400  @X38  1  @X31  0  @X34  2"}},
    {"minutes of 99999 pass column 81",
     {.minutes = "99999"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
          "@X3A21:07 @X3F%99999",
      sp(80) + "@X35 14400  @X38  1  @X31  0  @X34  2"}},
    {"messages of 1000 still end before the uploads",
     {.messages = "1000"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      "@X3A21:07 @X3F 45  @X35 14400  @X38%1000@X31  0  @X34  2"}},
    {"messages of 12345 pass column 102",
     {.messages = "12345"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
          "@X3A21:07 @X3F 45  @X35 14400  @X38%12345",
      sp(101) + "@X31  0  @X34  2"}},
    {"uploads of 1000 still end before the downloads",
     {.uploads = "1000"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      "@X3A21:07 @X3F 45  @X35 14400  @X38  1  @X31%1000@X34  2"}},
    {"downloads of 1000 make the row longer",
     {.downloads = "1000"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      "@X3A21:07 @X3F 45  @X35 14400  @X38  1  @X31  0  @X34%1000"}},
    {"odd second digit of the day",
     {.date = "03-15-94"},
     {"@X3E 3 @X3903-15 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"day ending in 0 is even",
     {.date = "03-10-94"},
     {"@X3E 3 @X3B03-10 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"date of exactly 5 characters",
     {.date = "03-19"},
     {"@X3E 3 @X3903-19 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"fifth character of the date is no digit",
     {.date = "03-1X-94"},
     {"@X3E 3" + sp(11) + "@X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      kWorkedFromTime}},
    {"date shorter than 5 characters",
     {.date = "03-1"},
     {"@X3E 3" + sp(11) + "@X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      kWorkedFromTime}},
    {"empty date",
     {.date = ""},
     {"@X3E 3" + sp(11) + "@X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      kWorkedFromTime}},
    {"speed longer than 6 shows its last 6",
     {.speed = "14400/ARQ"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      "@X3A21:07 @X3F 45  @X3500/ARQ  @X38  1  @X31  0  @X34  2"}},
    {"speed of exactly 6",
     {.speed = "115200"},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      "@X3A21:07 @X3F 45  @X35115200  @X38  1  @X31  0  @X34  2"}},
    {"empty speed shows five spaces",
     {.speed = ""},
     {"@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9) + "@X31ELM CREEK, IL" + sp(4) +
      "@X3A21:07 @X3F 45  @X35     " + sp(3) + "@X38  1  @X31  0  @X34  2"}},
};

// The records go through the list reader as lines, so the cuts and tabs are checked as a run would
// meet them.
TEST(Bulletin, RowsKeepOrBreakTheirColumns) {
  for (const RowCase& c : kRowCases) {
    const std::string line = crlf({recordLine(c.fields)});
    EXPECT_EQ(visible(writeBulletin(line)), visible(bulletinOf(c.rowLines)))
        << c.what << ": " << visible(line);
  }
}

// Why: the status is kept with the record for the history, never shown.
TEST(Bulletin, StatusIsNotShown) {
  // Two different statuses must give the same bytes; if the status reached the row, one of the two
  // would differ.
  EXPECT_EQ(writeBulletin(crlf({recordLine({.status = "A"})})), bulletinOf({kWorkedRow}));
  EXPECT_EQ(writeBulletin(crlf({recordLine({.status = ""})})), bulletinOf({kWorkedRow}));
}

// Caller text is shown, never obeyed: the row as written holds no control
// byte of the caller's and no board code that the caller started, and keeps
// its byte columns.
struct HostileRowCase {
  // Holds the finished record and not fields for a line of text, so that bytes such as a line feed
  // reach writeRow whatever a reader would make of them.
  const char* what;
  CallerRecord record;
  std::vector<std::string> rowLines;
};

// Works on its own copy of the worked record, so the cases do not affect each other. The parameter
// is a plain function pointer, so the lambdas passed in cannot capture anything.
CallerRecord janeWith(void (*change)(CallerRecord&)) {
  CallerRecord r = testing::janeRoe();
  change(r);
  return r;
}

// Exactly 40 bytes, so the city that follows starts at column 41.
const std::string kJaneToCity = "@X3E 3 @X3B03-14 @X30JANE Q ROE" + sp(9);
// 21 bytes with its spaces, which takes the row from column 41 to the time at 62.
const std::string kElmCreek = "@X31ELM CREEK, IL" + sp(4);

// An "@" becomes "?" where it would start a code, either within the item or together with the next
// item's "@". The second kind depends on the column: a time of "12@CLS" ends at 62 + 4 + 6 = 72,
// where the minutes' "@X3F" begins, and is changed; "1@CLS" ends one column earlier, gets a space
// after it and stays. A name of 20 bytes is followed by a line end, so its "@CLS" stays too. Each
// replacement is one byte for one, which keeps the columns.
const HostileRowCase kHostileRows[] = {
    {"terminal title and screen clear in the name",
     janeWith([](CallerRecord& r) { r.name = "\x1b]0;owned\x07\x1b[2J"; }),
     {"@X3E 3 @X3B03-14 @X30?]0;owned??[2J" + sp(5) + kElmCreek + kWorkedFromTime}},
    {"name of 19 bytes ending in @CLS meets the city's colour code",
     janeWith([](CallerRecord& r) { r.name = "ABCDEFGHIJKLMNO@CLS"; }),
     {"@X3E 3 @X3B03-14 @X30ABCDEFGHIJKLMNO?CLS@X31ELM CREEK, IL" + sp(4) + kWorkedFromTime}},
    {"name of 20 bytes ending in @CLS: the line end closes no code",
     janeWith([](CallerRecord& r) { r.name = "ABCDEFGHIJKLMNOP@CLS"; }),
     {"@X3E 3 @X3B03-14 @X30ABCDEFGHIJKLMNOP@CLS", sp(40) + kElmCreek + kWorkedFromTime}},
    {"codes within the name; the cut to 20 leaves the last one unclosed",
     janeWith([](CallerRecord& r) { r.name = "@CLS@JANE @X8F @BEEP@ROE"; }),
     {"@X3E 3 @X3B03-14 @X30?CLS@JANE ?X8F @BEEP", sp(40) + kElmCreek + kWorkedFromTime}},
    {"colour code and bell in the city",
     janeWith([](CallerRecord& r) { r.city = "@x8fBAD\x07TOWN"; }),
     {kJaneToCity + "@X31?x8fBAD?TOWN" + sp(5) + kWorkedFromTime}},
    {"node of 3 bytes meets the date's colour code",
     janeWith([](CallerRecord& r) { r.node = "@AB"; }),
     {"@X3E?AB@X3B03-14 @X30JANE Q ROE" + sp(9) + kElmCreek + kWorkedFromTime}},
    {"tab and line feed in the node",
     janeWith([](CallerRecord& r) { r.node = "\t\n"; }),
     {"@X3E?? @X3B03-14 @X30JANE Q ROE" + sp(9) + kElmCreek + kWorkedFromTime}},
    {"colour code in the date item",
     janeWith([](CallerRecord& r) { r.date = "@X120-94"; }),
     {"@X3E 3 @X3B?X120 @X30JANE Q ROE" + sp(9) + kElmCreek + kWorkedFromTime}},
    {"colour code in the time",
     janeWith([](CallerRecord& r) { r.time = "@X41@"; }),
     {kJaneToCity + kElmCreek + "@X3A?X41@ @X3F 45  @X35 14400  @X38  1  @X31  0  @X34  2"}},
    {"time of 6 bytes ending in a word meets the minutes' colour code",
     janeWith([](CallerRecord& r) { r.time = "12@CLS"; }),
     {kJaneToCity + kElmCreek + "@X3A12?CLS@X3F 45  @X35 14400  @X38  1  @X31  0  @X34  2"}},
    {"time of 5 bytes ending in a word is a space away from the minutes",
     janeWith([](CallerRecord& r) { r.time = "1@CLS"; }),
     {kJaneToCity + kElmCreek + "@X3A1@CLS @X3F 45  @X35 14400  @X38  1  @X31  0  @X34  2"}},
    {"colour code and escape in the speed",
     janeWith([](CallerRecord& r) { r.speed = "\x1b@X1F"; }),
     {kJaneToCity + kElmCreek + "@X3A21:07 @X3F 45  @X35 ??X1F  @X38  1  @X31  0  @X34  2"}},
};

TEST(BulletinRow, CallerTextIsShownNeverObeyed) {
  for (const HostileRowCase& c : kHostileRows) {
    std::string bytes;
    OutputChannel out = OutputChannel::toMemory(&bytes);
    BulletinWriter::writeRow(out, c.record);
    out.close();
    EXPECT_EQ(visible(bytes), visible(crlf(c.rowLines))) << c.what;
    // Splitting takes away the row's own CR LF, so any control byte still found came from an item.
    // A whole bulletin could not be tested this way, as its separators are made of byte 29.
    for (const std::string& line : splitLines(bytes)) {
      for (const char byte : line) {
        // The cast matters where char is signed: a byte above 127 would be negative there and
        // would count as below 32.
        EXPECT_FALSE(static_cast<unsigned char>(byte) < 32 || byte == 127) << c.what;
      }
    }
  }
}

// The rows of the history as logged, in a whole bulletin.
TEST(Bulletin, HostileHistoryIsShownHarmlessly) {
  // The second record puts two joins in one row: the node "@X3" ends at 1 + 4 + 3 = 8, right
  // against the date's colour code, and the 19-byte name against the city's. Its time holds a
  // whole code and is changed although two spaces follow it.
  const std::string list = crlf({
      recordLine({.name = "\x1b]0;owned\x07\x1b[2J", .city = "@CLS@"}),
      recordLine({.name = "ABCDEFGHIJKLMNO@CLS", .node = "@X3", .time = "@X0F"}),
  });
  const std::string expected = bulletinOf({
      "@X3E 3 @X3B03-14 @X30?]0;owned??[2J" + sp(5) + "@X31?CLS@" + sp(12) + kWorkedFromTime,
      "@X3E?X3@X3B03-14 @X30ABCDEFGHIJKLMNO?CLS@X31ELM CREEK, IL" + sp(4) +
          "@X3A?X0F  @X3F 45  @X35 14400  @X38  1  @X31  0  @X34  2",
  });
  EXPECT_EQ(visible(writeBulletin(list)), visible(expected));
}

// A clock reading and a count, with the two or more lines they give below the separator.
struct FooterCase {
  platform::LocalTime at;
  float dailyCount;
  std::vector<std::string> lines;  // the footer after its separator
};

TEST(Bulletin, FooterShowsTheClockAndTheDailyCount) {
  // The time is rounded to the nearest second: 49 hundredths leave 09 as it is, 50 turn 09:59:59
  // into 10:00:00. Shortly before midnight the time becomes 00:00:00 while the date stays that of
  // the old day. The count starts after "@X0A  " at column 26 with a space on either side, so 999
  // ends exactly at column 31 and 1234 goes past it.
  const FooterCase cases[] = {
      {moment(2026, 12, 22, 13, 5, 9, 49),
       1.0f,
       {sp(19) + "@X0ELast Processed at 13:05:09 On 12-22-2026",
        sp(19) + "@X0A   1   Calls Received Since Midnight"}},
      {moment(1994, 3, 7, 9, 59, 59, 50),
       12.0f,
       {sp(19) + "@X0ELast Processed at 10:00:00 On 03-07-1994",
        sp(19) + "@X0A   12  Calls Received Since Midnight"}},
      {moment(1994, 3, 7, 23, 59, 59, 60),
       999.0f,
       {sp(19) + "@X0ELast Processed at 00:00:00 On 03-07-1994",
        sp(19) + "@X0A   999 Calls Received Since Midnight"}},
      // A count of four digits passes column 31: the text goes to a new line.
      {moment(1994, 3, 7, 0, 0, 0, 0),
       1234.0f,
       {sp(19) + "@X0ELast Processed at 00:00:00 On 03-07-1994", sp(19) + "@X0A   1234 ",
        sp(30) + "Calls Received Since Midnight"}},
  };
  for (const FooterCase& c : cases) {
    // Built by hand because bulletinOf would add the default footer.
    std::vector<std::string> lines = kHeader;
    lines.push_back(kSeparator);
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(visible(writeBulletin("", c.dailyCount, c.at)), visible(crlf(lines)))
        << c.dailyCount << " at " << c.at.hour << ":" << c.at.minute << ":" << c.at.second << "."
        << c.at.hundredths;
  }
}

TEST(Bulletin, RecordCutShortStopsTheRun) {
  // Ten fields: the eleventh read finds the end of the list.
  const std::string list =
      "\"JANE Q ROE\",\"14400\",\" 3\",\"03-14-94\",45,\"N\",0,2,1,\"ELM CREEK, IL\"\r\n";
  EXPECT_EQ(testing::failureOf([&] { writeBulletin(list); }),
            "bull7.tmp line 1: cannot read a text field: no data left (read past the end)");
}

// Why: a stop while the bulletin is made leaves, in the bu file of the
// stop's record, what was made before the record that cannot be read.
TEST(BulletinMaking, StopWhileReadingKeepsWhatWasMade) {
  // The first record is complete and the second stops after five of its eleven fields, so the
  // failure comes with one row already written.
  const std::string list =
      crlf({recordLine({})}) + "\"JOHN DOE\",\"9600\",\"12\",\"03-13-94\",8\r\n";
  FixedClock clock(testing::runMoment());
  // Declared outside the call, since it has to outlive the failure that leaves make before its
  // end.
  std::string bulletin;
  EXPECT_EQ(testing::failureOf(
                [&] { BulletinWriter::make(list, "bull7.tmp", 7.0f, clock, {}, bulletin); }),
            "bull7.tmp line 2: cannot read a text field: no data left (read past the end)");
  // Header and first row only: the footer is written after the last record, which the run never
  // gets to, and nothing of the broken record may show.
  std::vector<std::string> written = kHeader;
  written.push_back(kWorkedRow);
  EXPECT_EQ(visible(bulletin), visible(crlf(written)));
}

}  // namespace
}  // namespace talvenor
