#include "bulletin/history_json.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace talvenor::bulletin {
namespace {

using talvenor::testing::crlf;
using talvenor::testing::failureOf;
using talvenor::testing::RecordFields;
using talvenor::testing::recordLine;

std::string jsonOf(const std::string& history) {
  InputChannel in = InputChannel::fromBytes(history, "MORVELT.TMP");
  return historyJson(in);
}

TEST(HistoryJson, OneObjectPerRecordOldestFirst) {
  const std::string history = crlf({recordLine({}), recordLine({.name = "J\x9aRGEN|42",
                                                                .speed = "",
                                                                .node = "",
                                                                .date = "",
                                                                .minutes = "0",
                                                                .status = "",
                                                                .uploads = "1.5",
                                                                .downloads = "-2",
                                                                .messages = "30000000",
                                                                .city = "K\x99LN, DE \x1d",
                                                                .time = ""})});
  const std::string expected = R"([
  {
    "name": "JANE Q ROE",
    "speed": "14400",
    "node": " 3",
    "date": "03-14-94",
    "minutes": 45,
    "status": "N",
    "uploads": 0,
    "downloads": 2,
    "messages": 1,
    "city": "ELM CREEK, IL",
    "time": "21:07"
  },
  {
    "name": "JÜRGEN|42",
    "speed": "",
    "node": "",
    "date": "",
    "minutes": 0,
    "status": "",
    "uploads": 1.5,
    "downloads": -2,
    "messages": 30000000,
    "city": "KÖLN, DE ↔",
    "time": ""
  }
]
)";
  EXPECT_EQ(jsonOf(history), expected);
}

// A single-precision fraction is written as the board writes it, not as the
// float's binary expansion (0.1 would otherwise be 0.10000000149011612).
TEST(HistoryJson, FractionsAsTheBoardWritesThemWholeNumbersExactly) {
  const std::string history =
      crlf({recordLine({.minutes = ".1", .uploads = "123456789", .downloads = "-0.25"})});
  const std::string json = jsonOf(history);
  EXPECT_NE(json.find("\"minutes\": 0.1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"uploads\": 123456792,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"downloads\": -0.25,"), std::string::npos) << json;
}

TEST(HistoryJson, EmptyHistoryAndQuotesInTexts) {
  EXPECT_EQ(jsonOf(""), "[]\n");
  // A text of the record can hold a backslash or a control byte, which
  // JSON must escape (the control byte is a glyph first).
  const std::string json = jsonOf(crlf({recordLine({.name = "A\\B", .city = "TAB\tCITY"})}));
  EXPECT_NE(json.find(R"("name": "A\\B")"), std::string::npos) << json;
  EXPECT_NE(json.find("\"city\": \"TAB\u25CBCITY\""), std::string::npos) << json;
}

// Blank lines (empty or spaces only) are passed over wherever they stand,
// as the history update does when it loads the file.
TEST(HistoryJson, BlankLinesArePassedOver) {
  const std::string record = recordLine({});
  const std::string expected = jsonOf(crlf({record, record}));
  const std::string cases[] = {
      crlf({record, record, ""}),
      crlf({"", record, "   ", record, "", ""}),
      crlf({record, record}) + "  ",
      record + "\r\r\n" + record,
  };
  for (const std::string& history : cases) {
    EXPECT_EQ(jsonOf(history), expected) << talvenor::testing::visible(history);
  }
  EXPECT_EQ(jsonOf(crlf({"", "  "})), "[]\n");
}

// A caller's text may hold an LF, and a CR right after it, as logged: the
// line, and so the record, goes on.
TEST(HistoryJson, AnLfInACallersTextStaysInItsRecord) {
  const std::string history =
      crlf({recordLine({.name = "A\nB", .city = "C\n\rD"}), recordLine({})});
  const std::string json = jsonOf(history);
  EXPECT_NE(json.find("\"name\": \"A\u25D9B\","), std::string::npos) << json;
  EXPECT_NE(json.find("\"city\": \"C\u25D9\u266AD\","), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\": \"JANE Q ROE\","), std::string::npos) << json;
}

// Each line is one record: fields never run into the next line, and the
// line that is no record is named.
TEST(HistoryJson, ALineThatIsNoRecordIsNamed) {
  const std::string good = recordLine({});
  const struct {
    std::string history;
    std::string failure;
  } cases[] = {
      {crlf({good, R"("A","1"," 1","12-22-26",1,"N",0,0,0,"X")", good}),
       "MORVELT.TMP line 2 is not a history record: cannot read a text field: no data left "
       "(read past the end)"},
      {crlf({good, good, R"("A","1"," 1","12-22-26",1,"N",0,0,0,"X","Y","Z")"}),
       "MORVELT.TMP line 3 is not a history record: it goes on after the eleven fields of a "
       "record"},
      {crlf({"", R"("A "QUOTED" NAME","1"," 1","12-22-26",1,"N",0,0,0,"X","Y")"}),
       "MORVELT.TMP line 2 is not a history record: it goes on after the eleven fields of a "
       "record"},
      {crlf({R"("A","1"," 1","12-22-26",1E99,"N",0,0,0,"X","Y")"}),
       "MORVELT.TMP line 1 is not a history record: cannot read a number: \"1E99\" is beyond "
       "the single-precision range"},
      // talvenor too takes a file of LF line ends for one line.
      {good + "\n" + good + "\r\n",
       "MORVELT.TMP line 1 is not a history record: it goes on after the eleven fields of a "
       "record"},
      {crlf({"@X0F @CLS@ @X09          TALVENOR", "@X0ENd"}),
       "MORVELT.TMP line 1 is not a history record: cannot read a text field: no data left "
       "(read past the end)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { jsonOf(c.history); }), c.failure)
        << talvenor::testing::visible(c.history);
  }
}

}  // namespace
}  // namespace talvenor::bulletin
