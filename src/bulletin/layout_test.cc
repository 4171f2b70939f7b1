/*
 * Tests the layout language from its text to its output: parsing, rendering, the refusals with
 * their exact messages, and the showing of caller text. Most tests are tables of a layout and the
 * text it must give, run through the same few helpers, which fix the date, the time and the count
 * of calls. One test compares a layout with the bulletin writer itself, and another draws random
 * layouts and records to look for board codes that caller text could form. The second half adds
 * made-up statistics for top lists, nodes, hours and bars.
 */
#include "bulletin/layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/board_codes.h"
#include "bulletin/bulletin_writer.h"
#include "platform/clock.h"
#include "platform/run_failure.h"
#include "test_support.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace talvenor::bulletin {
namespace {

using talvenor::testing::visible;

// What is not given here comes from the shared sample record, such as its status "N", 2 downloads
// and 1 message. The default date is the day factsOf renders on, so such a call counts as one of
// today's.
CallerRecord call(std::string name, std::string city, float minutes,
                  std::string date = "12-22-26") {
  CallerRecord r = testing::janeRoe();
  r.name = std::move(name);
  r.city = std::move(city);
  r.minutes = minutes;
  r.date = std::move(date);
  return r;
}

// Fixes what the expected texts rely on: {calls} shows 7 and the run is on 12-22-2026. No
// statistics are set, so a test that shows them has to add them.
LayoutFacts factsOf(std::vector<CallerRecord> rows) {
  LayoutFacts facts;
  facts.rows = std::move(rows);
  facts.callsToday = 7.0f;
  facts.renderDate = "12-22-2026";
  facts.renderTime = "13:05:10";
  return facts;
}

// The name given here is the one that failure messages begin with.
std::string rendered(const std::string& layout, const LayoutFacts& facts) {
  return renderLayout(Layout::parse(layout, "my.layout"), facts);
}

// Reads the example layouts from the source tree, so the tests fail if an example is changed in a
// way that breaks them.
std::string layoutFile(const std::string& name) {
  return testing::readFile(std::string(TALVENOR_SOURCE_DIR) + "/examples/layouts/" + name);
}

TEST(Layout, RendersEachPartWithItsFields) {
  // The two calls differ in what the formats must handle. "BOB TANAKA" cut to six is "BOB TA", and
  // "CARLA MENDES" cut to six keeps its space. Minutes of 7 show without decimals under
  // {minutes:>5}, while 19.5 keeps its one; under 05.1f they become "007.0" and "019.5", whose
  // first digit then turns into "?" after the "|".
  const std::vector<CallerRecord> two = {call("BOB TANAKA", "OSAKA, JP", 7),
                                         call("CARLA MENDES", "PORTO, PT", 19.5f)};
  // Each case has its own rows, since some need none and some need odd names or dates. Expected
  // lines end in CR LF even where the layout's lines end in a bare line feed.
  const struct {
    const char* what;
    std::string layout;
    std::vector<CallerRecord> rows;
    std::string expected;
  } cases[] = {
      // A "|" and a field's first two digits make a pipe code ("|00" to
      // "|23"), which a board reading them would obey: the field's first
      // byte is "?".
      {"one row part for every row; widths, alignment and cuts",
       "[before]\n@X0FTop {calls} {render_date} {render_time}\n[row]\n"
       "{row:>2}|{name:<6.6}|{city:>10.5}|{minutes:>5}|{minutes:05.1f}\n[after]\nEnd\n",
       two,
       "@X0FTop 7 12-22-2026 13:05:10\r\n"
       " 1|BOB TA|     OSAKA|    7|?07.0\r\n"
       " 2|CARLA |     PORTO| 19.5|?19.5\r\n"
       "End\r\n"},
      {"odd and even rows",
       "[before]\n[row]\n@X1E{row}\n[row]\n@X1A{row}\n[after]\n",
       {two[0], two[1], two[0]},
       "@X1E1\r\n@X1A2\r\n@X1E3\r\n"},
      {"no rows, empty parts", "[before]\n[row]\nR\n[after]\n", {}, ""},
      {"comments above the parts and within, braces, CR LF lines, blanks after a heading",
       "notes {x}\r\n[before]  \r\n%% a note\r\n{{{calls:*^5}}}\r\n[row]\r\n[after]\r\n", two,
       "{**7**}\r\n"},
      {"a row of two lines, and a part line without its line end at the file's end",
       "[before]\n[row]\n{name}\n {node}|{speed}|{status}|{uploads}|{downloads}|{messages}|"
       "{time}|{date}\n[after]\nx",
       {two[0]},
       "BOB TANAKA\r\n  3|?4400|N|0|2|1|?1:07|?2-22-26\r\nx\r\n"},
      {"the date's colour alternates with the day",
       "[before]\n[row]\n{date_colour}{date}|\n[after]\n",
       {call("A", "", 1, "12-21-26"), call("B", "", 1, "12-22-26"), call("C", "", 1, "1X-XX")},
       "@X3912-21-26|\r\n@X3B12-22-26|\r\n1X-XX|\r\n"},
      {"a layout in UTF-8 becomes code page 437, one byte a character, fills included",
       "\xEF\xBB\xBF[before]\n\u2194\u2500 {calls:\u2588>3}\n[row]\n[after]\n",
       {},
       "\x1d\xc4 \xdb\xdb"
       "7\r\n"},
      {"a layout that is no UTF-8 is code page 437 already; bytes are one column each",
       "[before]\n[row]\n{name:\xdb<8.4}|{city:>4}\n[after]\n",
       {call("J\x9aRGEN", "K\x99LN", 1)},
       "J\x9aRG\xdb\xdb\xdb\xdb|K\x99LN\r\n"},
  };
  for (const auto& c : cases) {
    // The case's words are added to the failure, because the loop goes on and one run can report
    // several cases.
    EXPECT_EQ(visible(rendered(c.layout, factsOf(c.rows))), visible(c.expected)) << c.what;
  }
}

// The bulletin's own look, rebuilt as a layout, against the bulletin writer
// itself on the same calls at the same moment.
TEST(Layout, TheBulletinLayoutWritesTheBulletin) {
  // The calls reach for the edges of the columns: minutes of 999 and of 0, a node and a message
  // count of two digits, speeds of five and six characters, bytes above 127, and a name whose
  // "|42" looks like a pipe code.
  std::vector<CallerRecord> rows = {
      call("JANE Q ROE", "ELM CREEK, IL", 45),
      call("RUTH ELLISON", "PORT OFFICE, ME", 999, "12-21-26"),
      call("J\x9aRGEN|42", "K\x99LN, DE", 0, "12-23-26"),
      call("DAVE OKAFOR", "LAGOS", 5, "12-20-26"),
  };
  rows[1].node = "12";
  rows[1].speed = "2400E";
  rows[2].messages = 12;
  rows[3].speed = "115200";
  std::string list;
  OutputChannel listOut = OutputChannel::toMemory(&list);
  // The bulletin writer reads its calls from a file of record lines, so the same records are first
  // written in that form to memory.
  for (const CallerRecord& r : rows) HistoryFile::writeRecordLine(listOut, r);
  // Closed before the bytes are read back, so that nothing is left in the channel's buffer.
  listOut.close();
  InputChannel listIn = InputChannel::fromBytes(list, "bull");
  std::string bulletin;
  OutputChannel out = OutputChannel::toMemory(&bulletin);
  // The clock is set with 9 and 50 as its last two numbers, while factsOf states the time as
  // 13:05:10. Any time that both outputs show must still come out as the same text.
  platform::FixedClock clock(testing::moment(2026, 12, 22, 13, 5, 9, 50));
  BulletinWriter::writeBulletin(listIn, out, 7.0f, clock, {});
  // The channel has to be closed before the comparison, or the end of the bulletin could be
  // missing from the string.
  out.close();

  EXPECT_EQ(visible(rendered(layoutFile("bulletin.layout"), factsOf(rows))), visible(bulletin));
}

TEST(Layout, CallerTextIsShownNeverObeyed) {
  // Each case has one record, and the expected text shows which byte gives way. For the name cut
  // to "BO@C" before the layout's "@X1F", the bytes "@C@" would read as a word code, so the
  // caller's "@" becomes "?" and the layout's colour code stays whole. In "@CLS@" changing the
  // first "@" is enough: the last one then opens nothing and stays. Where the layout itself opens
  // the code, the caller's byte that would complete it is the one changed, as the "F" of FRANK
  // after "@X1".
  const struct {
    const char* what;
    std::string layout;
    CallerRecord record;
    std::string expected;
  } cases[] = {
      {"controls and codes in a field", "[before]\n[row]\n{name}|\n[after]\n",
       call("\x1b[2J@X1F@CLS@", "", 0), "?[2J?X1F?CLS@|\r\n"},
      {"a cut field and the layout's next code form a word code",
       "[before]\n[row]\n{name:.4}@X1F\n[after]\n", call("BO@CLSY", "", 0), "BO?C@X1F\r\n"},
      {"a field and the layout's text after it form a colour code",
       "[before]\n[row]\n{name}X1Fx\n[after]\n", call("BOB@", "", 0), "BOB?X1Fx\r\n"},
      {"two fields side by side form a code", "[before]\n[row]\n{name}{city}\n[after]\n",
       call("@AB", "C@", 0), "?ABC@\r\n"},
      {"an @ that starts no code stays, and the layout's own codes stay",
       "[before]\n[row]\n@X1F{name:<6}@X07 {city}\n[after]\n", call("A@B", "JO@HOME.COM", 0),
       "@X1FA@B   @X07 JO@HOME.COM\r\n"},
      {"a fill of '@' the layout asks for is shown too",
       "[before]\n[row]\n{name:@<3}X1F\n[after]\n", call("A", "", 0), "A@?X1F\r\n"},
      // Checked once the output is whole: a code that the layout opens
      // (through a field of its own between) and a record's byte closes.
      {"the layout's @X, the row number and a name's first letter",
       "[before]\n[row]\n@X{row}{name}\n[after]\n", call("FRANK", "", 0), "@X1?RANK\r\n"},
      {"the layout's closing @, a name and the layout's next @",
       "[before]\n[row]\n@PAUSE@{name}@X0F\n[after]\n", call("AB", "", 0), "@PAUSE@?B@X0F\r\n"},
      {"a pipe code of the layout's | and a record's digits, and a Ctrl-A code",
       "[before]\n[row]\n|{speed}|{name}\x01{city}\n[after]\n", call("CLARA", "RENO", 0),
       "|?4400|?LARA\x01?ENO\r\n"},
  };
  for (const auto& c : cases) {
    // A "?" takes the place of exactly one byte, so the expected texts also prove that showing
    // caller text moves nothing.
    EXPECT_EQ(visible(rendered(c.layout, factsOf({c.record}))), visible(c.expected)) << c.what;
  }
}

// The codes as the board reads them, left to right: where each starts and
// its bytes. Colour codes in either case and every word between two "@".
std::vector<std::pair<std::size_t, std::string>> boardReads(const std::string& bytes) {
  std::vector<std::pair<std::size_t, std::string>> codes;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '@' || !board_codes::startsBoardCode(bytes, i)) continue;
    // A colour code is four bytes, so "@X1F" at 0 ends at 4. A word code runs through its closing
    // "@", so "@CLS@" at 0 ends at 5. This relies on startsBoardCode being true for a word only
    // where a closing "@" follows.
    const std::size_t end =
        board_codes::colourCodeAt(bytes, i, board_codes::ColourLetter::kEitherCase)
            ? i + 4
            : bytes.find('@', i + 1) + 1;
    codes.emplace_back(i, bytes.substr(i, end - i));
    // The loop adds one, so reading goes on right after the code. Without this the closing "@" of
    // one code could be taken for the opening of another.
    i = end - 1;
  }
  return codes;
}

// Gives places and not the bytes, which is enough for the comparison: a control byte added, lost
// or moved changes the list.
std::vector<std::size_t> controlsIn(const std::string& bytes) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, a byte such as 0x9a is negative and would pass for a control byte
    // without this cast.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 32 || b == 127) at.push_back(i);
  }
  return at;
}

// No record text can make, change or hide a board code or a control byte
// in any layout's output: the output reads as it does when every "@" and
// control byte of the records is a "?" from the start.
TEST(Layout, NoRecordTextMakesABoardCode) {
  // The seed is fixed, so a failure comes back on the next run with the same library and can be
  // looked into.
  std::mt19937 random(18);
  // The upper bound of the distribution is included, hence the size less one. The generator is
  // captured by reference, so each pick moves it on.
  const auto pick = [&random](const auto& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, std::size(choices) - 1)(random)];
  };
  // Mostly fragments of codes, so that codes form by chance within a text and across two fields:
  // "@", "X", "1" and "f" in a row make "@X1f". Whole codes, control bytes, a space and a byte
  // above 127 are mixed in.
  const char* const kBits[] = {"@",     "@X", "x",  "X",  "1",    "f",    "G",    "CLS", "PAUSE",
                               "@CLS@", " ",  "\r", "\n", "\x1b", "\x7f", "\x9a", "a"};
  const auto callerText = [&] {
    std::string text;
    // None to six fragments, so empty fields come up too and let the text on both sides of a field
    // meet.
    const int pieces = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < pieces; ++i) text += pick(kBits);
    return text;
  };
  // The cuts can split a code in the middle, and the widths put spaces where a code might have
  // closed.
  const char* const kFields[] = {"{name}",     "{name:.3}", "{city:<5.2}", "{node:>4}",
                                 "{speed:.1}", "{time}",    "{date:.5}",   "{status}"};
  // Besides whole codes these hold tails such as "X1F" and "CLS@", which would finish a code that
  // a caller's "@" opens just before them.
  const char* const kLayoutText[] = {"@X1F", "@CLS@", "X1F", "CLS@", "@X07 ", " ", "ab", "9@"};
  // The example layouts are tried as well, since they are what a board may really run.
  std::vector<std::string> layouts = {layoutFile("bulletin.layout"), layoutFile("compact.layout"),
                                      layoutFile("block-art.layout")};
  for (int i = 0; i < 40; ++i) {
    std::string row;
    // Fields and layout text take turns, beginning with a field and ending with text, so each of
    // the three fields has layout text right after it.
    for (int k = 0; k < 6; ++k) row += k % 2 == 0 ? pick(kFields) : pick(kLayoutText);
    layouts.push_back("[before]\n[row]\n" + row + "\n[after]\n");
  }
  // Takes a copy and changes bytes in place. The length stays the same, so cuts and widths fall
  // alike in both outputs and the places of codes can be compared.
  const auto neutral = [](std::string text) {
    for (char& c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (c == '@' || b < 32 || b == 127) c = '?';
    }
    return text;
  };
  // Within this test the name hides the helper function of the same name, which is why
  // renderLayout is called directly below.
  int rendered = 0;
  for (const std::string& layoutText : layouts) {
    Layout layout;
    try {
      layout = Layout::parse(layoutText, "random.layout");
    } catch (const RunFailure&) {
      // Happens when a fragment such as "9@" comes right before a field. The layout is passed over
      // and not counted.
      continue;  // an "@" before a field, refused
    }
    ++rendered;
    for (int round = 0; round < 50; ++round) {
      // Three rows to an output let the end of one row and the start of the next meet. The number
      // fields keep their defaults, because only text can hold a code.
      std::vector<CallerRecord> rows(3);
      std::vector<CallerRecord> neutralRows;
      for (CallerRecord& r : rows) {
        for (std::string* field :
             {&r.name, &r.speed, &r.node, &r.date, &r.status, &r.city, &r.time}) {
          *field = callerText();
        }
        // The copy is taken after the random texts are filled in, so the two records differ only
        // in the bytes that neutral changes.
        CallerRecord n = r;
        for (std::string* field :
             {&n.name, &n.speed, &n.node, &n.date, &n.status, &n.city, &n.time}) {
          *field = neutral(*field);
        }
        neutralRows.push_back(n);
      }
      const std::string out = renderLayout(layout, factsOf(rows));
      const std::string expected = renderLayout(layout, factsOf(neutralRows));
      // Both the place and the bytes of every code must agree. ASSERT ends the test at the first
      // difference, with the output that shows it.
      ASSERT_EQ(boardReads(out), boardReads(expected)) << visible(out);
      // The layouts' own line ends are in both lists. A line feed of a caller's text would be an
      // extra entry in the first.
      ASSERT_EQ(controlsIn(out), controlsIn(expected)) << visible(out);
    }
  }
  // Guards against a test that passes because it tried nothing: if the parser refused nearly all
  // random layouts, the few left would prove little. Of the 43 layouts at least 13 must have been
  // rendered.
  EXPECT_GT(rendered, 12);
}

// The messages are compared whole, so a changed word, a new field name or a new part heading has
// to be changed here as well.
TEST(Layout, AFaultNamesTheLayoutsLineAndColumn) {
  // Columns count characters and not bytes: in the line of two box-drawing characters, a space and
  // the euro sign, the fault is at column 4 although the first two take three bytes each. In the
  // last case the heading line uses 9 of the 65536 bytes, so 65527 of the x's still fit and the
  // one at column 65528 is the first too many. A missing part is reported where the text ends, one
  // line past the last line end.
  const struct {
    std::string layout;
    std::string failure;
  } cases[] = {
      {"[before]\n[row]\n{nme}\n[after]\n",
       "my.layout line 3 column 1: unknown field \"nme\" (the fields are name, speed, node, date, "
       "minutes, status, uploads, downloads, messages, city, time, row, date_colour, calls, "
       "render_date, render_time, calls_yesterday, calls_week, calls_month, calls_total, "
       "callers_total, first_call_date, first_call_time, first_call_name, first_date, first_time, "
       "hour, day, bar)"},
      {"[before]\n[row]\nab {name:<20.20q}\n[after]\n",
       "my.layout line 3 column 4: bad format spec \"<20.20q\" for \"name\": invalid type "
       "specifier"},
      {"[before]\n[row]\n{minutes:d}\n[after]\n",
       "my.layout line 3 column 1: bad format spec \"d\" for \"minutes\": invalid type specifier"},
      {"[before]\n[row]\n{name:{}}\n[after]\n",
       "my.layout line 3 column 1: a field inside a field"},
      {"[before]\n{name}\n[row]\n[after]\n",
       "my.layout line 2 column 1: the field \"name\" is a call's, shown in a [row] part only"},
      {"[before]\n[row]\nab@X{node}\n[after]\n",
       "my.layout line 3 column 5: an \"@\" right before the field \"node\" would let a "
       "caller's text finish a board code"},
      {"[before]\n[row]\nmail {name}@{city}\n[after]\n",
       "my.layout line 3 column 13: an \"@\" right before the field \"city\" would let a "
       "caller's text finish a board code"},
      {"[before]\n[row]\n  {name\n[after]\n",
       "my.layout line 3 column 3: a field without its closing }"},
      {"[before]\n[row]\nx}\n[after]\n",
       "my.layout line 3 column 2: a } that closes no field (write }} for a brace)"},
      {"[before]\n[row]\n", "my.layout line 3 column 1: the layout has no [after] part"},
      {"[before]\n[after]\n", "my.layout line 2 column 1: [after] comes after a [row] part"},
      {"[row]\n", "my.layout line 1 column 1: [row] comes after the [before] part"},
      {"", "my.layout line 1 column 1: the layout has no [before] part"},
      {"[before]\n\u2500\u2500 \u20ac\n[row]\n[after]\n",
       "my.layout line 2 column 4: the character U+20AC has no glyph in code page 437"},
      {"[before]\n[row]\n[row]\n[row]\n[after]\n",
       "my.layout line 4 column 1: a third [row] part: give one for every row, or one for odd "
       "and one for even rows"},
      {"[before]\n[rows]\n",
       "my.layout line 2 column 1: unknown part [rows] (the parts are [before], [row], [text], "
       "[top], "
       "[nodes], [hours], [days], [after], and [width N] above them)"},
      {"[before]\n[row]\n[after]\n[before]\n",
       "my.layout line 4 column 1: [before] comes once, first of the parts"},
      {"[before]\n" + std::string(Layout::kMaxBytes, 'x'),
       "my.layout line 2 column 65528: the layout is over 65536 bytes, the most it may be"},
  };
  for (const auto& c : cases) {
    // Stays as it is when parsing succeeds, so a layout wrongly accepted shows up as a plain
    // difference in text.
    std::string failure = "(no failure)";
    try {
      (void)Layout::parse(c.layout, "my.layout");
    } catch (const RunFailure& f) {
      failure = f.what();
    }
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace talvenor::bulletin

namespace talvenor::bulletin {
namespace {

// Statistics as a gatherer would leave them, for the few callers a case
// needs: each caller's figures in the week and in the whole log.
struct GivenCaller {
  std::string name;
  // Only calls and minutes of the week and calls of the whole log are given; the other figures and
  // periods keep their defaults.
  double weekCalls, weekMinutes, allCalls;
  // Marks a caller that a top list leaves out unless its heading says all-callers.
  bool excluded = false;
  // Must be at least 8 and 5 characters long, because statisticsOf copies exactly that many.
  std::string firstDate = "12-20-26", firstTime = "08:00";
};

// Fills in by hand what gathering from a log would give. The figures for nodes, hours and
// yesterday are fixed and do not follow from the callers, so the sums need not agree with each
// other.
LogStatistics statisticsOf(const std::vector<GivenCaller>& callers) {
  LogStatistics s;
  s.today = "12-22-2026";
  for (const GivenCaller& given : callers) {
    auto [at, added] = s.callers.emplace(given.name, CallerStats{});
    CallerStats& caller = at->second;
    caller.name = at->first;
    // Read after the insertion, so the first caller has order 1.
    caller.order = s.callers.size();
    caller.excluded = given.excluded;
    std::copy_n(given.firstDate.begin(), 8, caller.firstDate.begin());
    std::copy_n(given.firstTime.begin(), 5, caller.firstTime.begin());
    // In these tables value 0 is the calls and value 1 the minutes, the order in which the top
    // list's expected lines show them.
    caller.figures[StatPeriod::kWeek].values[0] = given.weekCalls;
    caller.figures[StatPeriod::kWeek].values[1] = given.weekMinutes;
    caller.figures[StatPeriod::kAll].values[0] = given.allCalls;
    // An excluded caller counts in the log's total too: 9, 5, 2 and 1 give the 17 that
    // {calls_total} shows.
    s.totals[StatPeriod::kAll].values[0] += given.allCalls;
    // One for each caller, so four callers give 4 calls yesterday.
    s.totals[StatPeriod::kYesterday].values[0] += 1;
  }
  // The node's name is padded to two characters, as in the sample record, and so comes before "12"
  // in the list.
  s.nodes.emplace(" 1", NodeStats{" 1", {}});
  s.nodes[" 1"].figures[StatPeriod::kToday].values[0] = 3;
  s.nodes.emplace("12", NodeStats{"12", {}});
  s.nodes["12"].figures[StatPeriod::kToday].values[0] = 1;
  // Four calls at 9 and one at 10 try both kinds of block in a bar of two columns: 4 of 4 fills
  // both, and 1 of 4 is half a column, shown as a half block and a space.
  s.hours[9][StatPeriod::kToday].values[0] = 4;
  s.hours[10][StatPeriod::kToday].values[0] = 1;
  s.firstCall = FirstCall{"AL", " 1", "12-20-26", "08:00"};
  return s;
}

TEST(LayoutLanguage, ListsRowPartsCountsAndFormats) {
  // The four calls each have one mark to be told by: ANN ends abnormally, BOB is a first call, CY
  // is on another node and DI is ordinary.
  CallerRecord abnormal = call("ANN", "OSAKA", 3);
  abnormal.status = "A";
  CallerRecord first = call("BOB", "PORTO", 4, "12-20-26");
  // Together with the date this equals the first call that GivenCaller states by default, which
  // makes BOB's row a first call.
  first.time = "08:00";
  CallerRecord otherNode = call("CY", "LAGOS", 5, "12-21-26");
  otherNode.node = "12";
  // The order matters to the expected rows. ANN and BOB take parts of their own but still use up
  // numbers 1 and 2, so CY is the odd row and DI the even one. Only ANN and DI have the run's
  // date, so they are rows 1 and 2 of today's list.
  const std::vector<CallerRecord> rows = {abnormal, first, otherNode, call("DI", "OULU", 6)};
  // SYSOP leads in both calls and minutes but is excluded, so the minutes list begins with BOB's
  // 45 and only the all-callers list shows SYSOP. The last name holds a colour code, a pipe code
  // and a control byte, to show that names from statistics are treated as caller text like those
  // of a row.
  const LogStatistics statistics = statisticsOf({
      {"AL", 2, 30, 9},
      {"SYSOP", 5, 99, 5, true},
      {"BOB", 2, 45, 2},
      {"@X1FHACK|04\x01", 1, 10, 1},
  });
  // In the node list 3 calls are the most, so a bar of three columns is full for node 1 and has
  // one block for node 12. The hours list has 24 lines, empty hours included. With [width 4], "1|"
  // leaves two columns for the name, and the "@X07" after it is still written because a code takes
  // none.
  const struct {
    const char* what;
    std::string layout;
    std::string expected;
  } cases[] = {
      {"headings in any letter case; a bracketed line that names no part is text",
       "[BEFORE]\n[Press any key]\n[Row]\n{row}{name}\n[After]\n",
       "[Press any key]\r\n1ANN\r\n2BOB\r\n3CY\r\n4DI\r\n"},
      {"the parts for an abnormal end and for a first call, in place of odd and even",
       "[before]\n[row]\no {name}\n[row]\ne {name}\n[row abnormal]\nA {name}\n[row first]\n"
       "F {name} {first_date}\n[after]\n",
       "A ANN\r\nF BOB 12-20-26\r\no CY\r\ne DI\r\n"},
      {"rows of one node, rows of today, and text between the lists",
       "[before]\n[row node=12]\n{row}{name}\n[text]\n--\n[row today]\n{row}{name}\n[after]\n",
       "1CY\r\n--\r\n1ANN\r\n2DI\r\n"},
      {"a top list leaves the never-listed callers out unless it asks; caller text inert",
       "[before]\n[top minutes week 3]\n{row} {name:<12}{minutes:>4}{calls:>2}\n"
       "[top calls week 1 all-callers]\n{name}\n[after]\n",
       "1 BOB           45 2\r\n2 AL            30 2\r\n3 ?X1FHACK?04?  10 1\r\nSYSOP\r\n"},
      {"nodes and hours with bars, the log's counts",
       "[before]\n[nodes today]\n{node}|{bar:3}|{calls}\n[hours today]\n{hour:02}{bar:2}\n"
       "[after]\n{calls} {calls_yesterday} {calls_total} {callers_total} {first_call_name} "
       "{first_call_date}\n",
       " 1|\xdb\xdb\xdb|3\r\n12|\xdb  |1\r\n00  \r\n01  \r\n02  \r\n03  \r\n04  \r\n05  \r\n"
       "06  \r\n07  \r\n08  \r\n09\xdb\xdb\r\n10\xdd \r\n11  \r\n12  \r\n13  \r\n14  \r\n"
       "15  \r\n16  \r\n17  \r\n18  \r\n19  \r\n20  \r\n21  \r\n22  \r\n23  \r\n"
       "7 4 17 4 AL 12-20-26\r\n"},
      {"a value longer than its format's least width is cut at the layout's width, codes kept",
       "[width 4]\n[before]\n[row]\n{row}|{name}@X07\n[after]\n",
       "1|AN@X07\r\n2|BO@X07\r\n3|CY@X07\r\n4|DI@X07\r\n"},
      // A "|" before an hour up to 23 is a pipe code: the hour's first digit is "?".
      {"dates and times in a format of the sysop's; a text that is no date stands as it is",
       "[before]\n{render_date:%d.%m.%Y %a day %j} {render_time:%H.%M}\n[row]\n"
       "{date:%Y-%m-%d}|{time:%Hh%M}\n[after]\n",
       "22.12.2026 Tue day 356 13.05\r\n2026-12-22|?1h07\r\n2026-12-20|?8h00\r\n"
       "2026-12-21|?1h07\r\n2026-12-22|?1h07\r\n"},
  };
  for (const auto& c : cases) {
    LayoutFacts facts = factsOf(rows);
    // Points to the local statistics, which outlive every rendering in the loop.
    facts.statistics = &statistics;
    std::string shown;
    try {
      shown = rendered(c.layout, facts);
    } catch (const RunFailure& failure) {
      // The message takes the place of the output, so a layout that is refused fails its own case
      // and the others still run.
      shown = failure.what();
    }
    EXPECT_EQ(visible(shown), visible(c.expected)) << c.what;
  }
}

TEST(LayoutLanguage, EveryLineIsCheckedAgainstTheWidth) {
  // Exactly as long as a line may be when the layout states no width, so one more character is the
  // smallest excess.
  const std::string x80(80, 'x');
  // Fields are measured by the widths and cuts in their formats: 70 dashes and a name of 11
  // columns make 81. The column in a message is the place in the layout's text and not on the
  // screen, so {bar:21} is reported at 14, after the 13 characters of {name:<20.20}, although on
  // the screen it begins at 21.
  const struct {
    std::string layout;
    std::string failure;
  } cases[] = {
      {"[before]\n" + x80 + "\n[row]\n[after]\n", "(no failure)"},
      // Board codes take no column.
      {"[before]\n@X1F@CLS@" + x80 + "@X07\n[row]\n[after]\n", "(no failure)"},
      {"[before]\n" + x80 + "y\n[row]\n[after]\n",
       "my.layout line 2 column 81: the text takes the line past the layout's width of 80 "
       "columns (state another with [width N] above [before])"},
      {"[width 81]\n[before]\n" + x80 + "y\n[row]\n[after]\n", "(no failure)"},
      {"[before]\n[row]\n" + std::string(70, '-') + "{name:<11.11}\n[after]\n",
       "my.layout line 3 column 71: the field \"name\" takes the line past the layout's width "
       "of 80 columns (state another with [width N] above [before])"},
      {"[width 40]\n[before]\n[top calls week 5]\n{name:<20.20}{bar:21}\n[after]\n",
       "my.layout line 4 column 14: the field \"bar\" takes the line past the layout's width of "
       "40 columns (state another with [width N] above [before])"},
      {"[before]\n[width 90]\n",
       "my.layout line 2 column 1: [width N] comes above the [before] part"},
      {"[width 0]\n", "my.layout line 1 column 1: [width N] takes a width of 1 to 1000 columns"},
  };
  for (const auto& c : cases) {
    // Here this text is also an expected value, for the layouts that just fit.
    std::string failure = "(no failure)";
    try {
      (void)Layout::parse(c.layout, "my.layout");
    } catch (const RunFailure& f) {
      failure = f.what();
    }
    EXPECT_EQ(failure, c.failure) << visible(c.layout);
  }
}

TEST(LayoutLanguage, AListOrAFieldItCannotTakeIsRefusedByName) {
  // Each layout has a single fault in an otherwise usual place, and the message must name the word
  // that was refused and, for a heading, the forms it may take. Headings are quoted in lower case
  // whatever the layout wrote, as [Row sideways] and [AFTER] show.
  const struct {
    std::string layout;
    std::string failure;
  } cases[] = {
      {"[before]\n[top calls fortnight 3]\n",
       "my.layout line 2 column 1: [top FIGURE PERIOD N], as [top calls week 10]: the period is "
       "today, yesterday, week, month or all (not fortnight)"},
      {"[before]\n[top logins week 3]\n",
       "my.layout line 2 column 1: [top FIGURE PERIOD N], as [top calls week 10]: the figure is "
       "calls, minutes, uploads, downloads or messages (not logins)"},
      {"[before]\n[days 31]\n",
       "my.layout line 2 column 1: [days N] of 1 to 30 days, or [days N FIGURE]: the count is 1 "
       "to 30 (not 31)"},
      {"[before]\n[Row sideways]\n",
       "my.layout line 2 column 1: [row] takes abnormal, first, today and node=N (not sideways)"},
      {"[before]\n[row]\n{hour}\n[after]\n",
       "my.layout line 3 column 1: the field \"hour\" has no value in a [row] part"},
      {"[before]\n[hours today]\n{city}\n[after]\n",
       "my.layout line 3 column 1: the field \"city\" is a call's, shown in a [row] part only"},
      {"[before]\n[hours today]\n{bar}\n[after]\n",
       "my.layout line 3 column 1: the field \"bar\" takes its width in columns, as {bar:30}"},
      {"[before]\n[row]\n{date:%Q}\n[after]\n",
       "my.layout line 3 column 1: bad date or time format \"%Q\" for \"date\": no format"},
      {"[before]\n[AFTER]\n", "my.layout line 2 column 1: [after] comes after a [row] part"},
  };
  for (const auto& c : cases) {
    std::string failure = "(no failure)";
    try {
      (void)Layout::parse(c.layout, "my.layout");
    } catch (const RunFailure& f) {
      failure = f.what();
    }
    // The layout itself is added to the message, since these cases have no words of their own to
    // be told by.
    EXPECT_EQ(failure, c.failure) << visible(c.layout);
  }
  // Statistics a layout shows and nobody gathered are a failure, not zeros.
  const Layout top = Layout::parse("[before]\n[top calls week 3]\n{name}\n[after]\n", "t");
  // The need is found while parsing, so a program can learn from the layout alone whether it must
  // gather statistics before rendering.
  EXPECT_TRUE(top.needsStatistics);
  EXPECT_FALSE(Layout::parse(layoutFile("bulletin.layout"), "b").needsStatistics);
  // factsOf leaves the statistics unset, which is what the rendering must refuse.
  EXPECT_THROW((void)renderLayout(top, factsOf({})), RunFailure);
}

}  // namespace
}  // namespace talvenor::bulletin
