#include "board/work_files.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace talvenor
