#include "scan/minutes_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "board/caller_record.h"
#include "platform/run_failure.h"
#include "test_support.h"

namespace talvenor {
namespace {

using testing::describe;
using testing::exists;
using testing::readFile;
using testing::visible;
using testing::writeFile;

constexpr const char* kTiFile = "ti7.wrk";

// "  Minutes on line:  " fills columns 1 to 20, so what follows starts at
// column 21.
std::string minutesLine(std::string_view fromColumn21) {
  return "  Minutes on line:  " + std::string(fromColumn21);
}

struct MinutesCase {
  std::string line;
  float expected;
};

const MinutesCase kMinutesCases[] = {
    {minutesLine("45 "), 45.0f},
    {minutesLine("45"), 45.0f},
    {minutesLine("  5"), 5.0f},
    {minutesLine("120"), 120.0f},
    {minutesLine("1.5"), 1.5f},
    {minutesLine("-3"), -3.0f},
    {minutesLine("12a"), 12.0f},
    {minutesLine("4,5"), 4.0f},
    {minutesLine("4 5"), 4.0f},
    {minutesLine("abc"), 0.0f},
    {minutesLine("   "), 0.0f},
    {minutesLine(""), 0.0f},
    {"  Minutes", 0.0f},
    // Only columns 21 to 23 count.
    {minutesLine("1234"), 123.0f},
    {minutesLine("7  99"), 7.0f},
    {"Minutes: 9999999999  8", 8.0f},
    {"     Minutes  999999 16", 16.0f},
    // Control bytes keep their list-input roles: a TAB and an LF are read
    // past, a CR ends the field unless an LF comes before it, a NUL is
    // dropped and a byte 26 ends the ti file's data.
    {minutesLine("1\t2"), 12.0f},
    {minutesLine("4\n5"), 45.0f},
    {minutesLine("\n\r7"), 7.0f},
    {minutesLine("4\r5"), 4.0f},
    {minutesLine(std::string_view("4\0"
                                  "5",
                                  3)),
     45.0f},
    {minutesLine("4\x1a"
                 "5"),
     4.0f},
};

class MinutesCaptureTest : public testing::InTempDirTest {
 protected:
  // What a run that stopped here would leave: the stop record written.
  bool tiFileAtStop() {
    record_.write();
    return exists(path(kTiFile));
  }

  StopRecord record_{WorkFiles::forStation("7")};
};

TEST_F(MinutesCaptureTest, ReadsColumns21To23AsAListInputNumber) {
  for (const MinutesCase& c : kMinutesCases) {
    MinutesCapture capture(&record_);
    CallerRecord call;
    call.minutes = 99.0f;
    EXPECT_EQ(capture.capture(c.line, call), std::nullopt);
    EXPECT_EQ(call.minutes, c.expected) << visible(c.line);
    EXPECT_FALSE(tiFileAtStop()) << visible(c.line);
  }
}

TEST_F(MinutesCaptureTest, LaterCapturesGiveTheSameValuesAsTheFirst) {
  MinutesCapture capture(&record_);
  CallerRecord call;
  EXPECT_EQ(capture.capture(minutesLine("7"), call), std::nullopt);
  ASSERT_EQ(call.minutes, 7.0f);
  for (const MinutesCase& c : kMinutesCases) {
    EXPECT_EQ(capture.capture(c.line, call), std::nullopt);
    EXPECT_EQ(call.minutes, c.expected) << visible(c.line);
    EXPECT_FALSE(tiFileAtStop()) << visible(c.line);
  }
}

TEST_F(MinutesCaptureTest, ShortLineSetsMinutesBackTo0) {
  MinutesCapture capture(&record_);
  CallerRecord call;
  EXPECT_EQ(capture.capture(minutesLine("45"), call), std::nullopt);
  EXPECT_EQ(capture.capture("  Minutes on line:", call), std::nullopt);
  EXPECT_EQ(call.minutes, 0.0f);
}

TEST_F(MinutesCaptureTest, TouchesNoOtherField) {
  MinutesCapture capture(&record_);
  CallerRecord call{.name = "JANE Q ROE",
                    .speed = "14400",
                    .node = " 3",
                    .date = "03-14-94",
                    .status = "N",
                    .uploads = 1,
                    .downloads = 2,
                    .messages = 3,
                    .city = "ELM CREEK, IL",
                    .time = "21:07"};
  CallerRecord expected = call;
  expected.minutes = 45.0f;
  EXPECT_EQ(capture.capture(minutesLine("45"), call), std::nullopt);
  EXPECT_EQ(describe(call), describe(expected));
}

TEST_F(MinutesCaptureTest, LeftoverTiFileIsReplacedAndRemoved) {
  writeFile(path(kTiFile), "999\r\n");
  MinutesCapture capture(&record_);
  CallerRecord call;
  EXPECT_EQ(capture.capture(minutesLine("45"), call), std::nullopt);
  EXPECT_EQ(call.minutes, 45.0f);
  EXPECT_FALSE(exists(path(kTiFile)));
}

// Why: the read-back fails only for a decimal number typed with "%" or "&",
// and a stop there leaves the ti file on disk with the text it was given.
TEST_F(MinutesCaptureTest, FailedReadBackEndsTheRunAndLeavesTheTiFile) {
  for (const char* text : {"1.%", "1.&"}) {
    MinutesCapture capture(&record_);
    CallerRecord call;
    call.minutes = 12.0f;
    EXPECT_EQ(capture.capture(minutesLine(text), call),
              "the minutes \"" + std::string(text) + "\" in columns 21 to 23 are not a number");
    EXPECT_EQ(call.minutes, 12.0f) << text;
    ASSERT_TRUE(tiFileAtStop()) << text;
    EXPECT_EQ(visible(readFile(path(kTiFile))), visible(std::string(text) + "\r\n"));
    // A scan that goes on past the line takes the ti file away.
    capture.removeLeftTiFile();
    EXPECT_FALSE(exists(path(kTiFile))) << text;
  }
}

// Why: after a failed first read-back the round trip is still to be made,
// and the next capture makes it, replacing the ti file left behind.
TEST_F(MinutesCaptureTest, CaptureAfterAFailedOneMakesTheRoundTrip) {
  MinutesCapture capture(&record_);
  CallerRecord call;
  EXPECT_NE(capture.capture(minutesLine("1.%"), call), std::nullopt);
  ASSERT_TRUE(tiFileAtStop());
  EXPECT_EQ(capture.capture(minutesLine("45"), call), std::nullopt);
  EXPECT_EQ(call.minutes, 45.0f);
  EXPECT_FALSE(exists(path(kTiFile)));
  std::filesystem::create_directory(path(kTiFile));
  // The round trip is done: later captures never touch the ti file.
  EXPECT_EQ(capture.capture(minutesLine("7"), call), std::nullopt);
  EXPECT_EQ(call.minutes, 7.0f);
}

TEST_F(MinutesCaptureTest, TiFileThatCannotBeCreatedEndsTheRun) {
  std::filesystem::create_directory(path(kTiFile));
  MinutesCapture capture(&record_);
  CallerRecord call;
  call.minutes = 12.0f;
  EXPECT_THROW(capture.capture(minutesLine("45"), call), RunFailure);
  EXPECT_EQ(call.minutes, 12.0f);
}

TEST_F(MinutesCaptureTest, LaterCaptureFailsOnTheSameTextAsTheFirst) {
  MinutesCapture capture(&record_);
  CallerRecord call;
  EXPECT_EQ(capture.capture(minutesLine("12"), call), std::nullopt);
  EXPECT_EQ(capture.capture(minutesLine("1.%"), call),
            "the minutes \"1.%\" in columns 21 to 23 are not a number");
  EXPECT_EQ(call.minutes, 12.0f);
  // Only the first capture goes through the ti file.
  EXPECT_FALSE(tiFileAtStop());
}

}  // namespace
}  // namespace talvenor
