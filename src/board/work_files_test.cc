#include "board/work_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor {
namespace {

// Why: the station id goes into the names exactly as read, so "a1" and "A1"
// are two stations; only the TMP file's fixed parts are capitals.
TEST(WorkFiles, PutTheStationIdUnchangedBetweenTheFixedParts) {
  static const struct {
    const char* stationId;
    const char* bull;
    const char* lc;
    const char* ti;
    const char* bu;
    const char* tmp;
  } kCases[] = {
      {"a1", "bulla1.tmp", "lca1.wrk", "tia1.wrk", "bua1.tmp", "TMPa1.TMP"},
      {"A1", "bullA1.tmp", "lcA1.wrk", "tiA1.wrk", "buA1.tmp", "TMPA1.TMP"},
      {"", "bull.tmp", "lc.wrk", "ti.wrk", "bu.tmp", "TMP.TMP"},
      {"node 2", "bullnode 2.tmp", "lcnode 2.wrk", "tinode 2.wrk", "bunode 2.tmp", "TMPnode 2.TMP"},
  };
  for (const auto& c : kCases) {
    const WorkFiles files = WorkFiles::forStation(c.stationId);
    EXPECT_EQ(files.bullFile, c.bull) << c.stationId;
    EXPECT_EQ(files.lcFile, c.lc) << c.stationId;
    EXPECT_EQ(files.tiFile, c.ti) << c.stationId;
    EXPECT_EQ(files.buFile, c.bu) << c.stationId;
    EXPECT_EQ(files.tmpFile, c.tmp) << c.stationId;
  }
}

class StopRecordTest : public testing::InTempDirTest {
 protected:
  StopRecord record_{WorkFiles::forStation("7")};
};

// Why: a complete run makes no work file, yet clears each name as making it
// would: a stop's leftover goes, and a directory in the way stops the run.
TEST_F(StopRecordTest, HoldingClearsTheNameAndWritesNothing) {
  testing::writeFile(path("lc7.wrk"), "a stopped run's history\r\n");
  record_.hold(StopRecord::File::kLc, "B\r\n");
  record_.pass(StopRecord::File::kTmp);
  EXPECT_EQ(testing::snapshot(dir_.path()), (std::map<std::string, std::string>{}));

  std::filesystem::create_directory(path("bu7.tmp"));
  EXPECT_EQ(testing::failureOf([&] { record_.hold(StopRecord::File::kBu, "bulletin"); }),
            "cannot open bu7.tmp: Is a directory");
}

// Why: a stop leaves each work file as the step it stopped at has it, and
// only those the run still holds.
TEST_F(StopRecordTest, AStopWritesWhatIsHeldAndNothingDropped) {
  record_.hold(StopRecord::File::kTi, "1.%\r\n");
  record_.drop(StopRecord::File::kTi);
  record_.hold(StopRecord::File::kLc, "B\r\nC\r\n");
  record_.hold(StopRecord::File::kBull, "C\r\nB\r\n");
  record_.hold(StopRecord::File::kBu, "");
  record_.change(StopRecord::File::kBu, "half a bulletin");
  record_.writeAtStop();
  EXPECT_EQ(
      testing::snapshot(dir_.path()),
      (std::map<std::string, std::string>{
          {"bu7.tmp", "half a bulletin"}, {"bull7.tmp", "C\r\nB\r\n"}, {"lc7.wrk", "B\r\nC\r\n"}}));
}

// Why: a run that wrote its record and then went on (a replacement that
// failed as a warning) leaves none of it once it completes.
TEST_F(StopRecordTest, ARunThatGoesOnRemovesWhatItWrote) {
  record_.hold(StopRecord::File::kLc, "B\r\n");
  record_.write();
  EXPECT_EQ(testing::readFile(path("lc7.wrk")), "B\r\n");
  record_.hold(StopRecord::File::kBull, "B\r\n");
  std::vector<std::string> warnings;
  record_.removeWritten([&warnings](const std::string& line) { warnings.push_back(line); });
  EXPECT_EQ(testing::snapshot(dir_.path()), (std::map<std::string, std::string>{}));
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace talvenor
