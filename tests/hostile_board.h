#pragma once

// The board the tests of hostile directories run (one call on a log, a
// history of one record, a day's count, yesterday's bulletin), what a clean
// run of it leaves, and the fixture that sets it up in a directory of its
// own.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {

inline const std::string kJaneLine = "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL";
inline const std::string kOldBulletin = "yesterday's bulletin\r\n";

inline BoardFiles board(const ConfigLines& config = {}) {
  return {.config = config,
          .callerLog = crlf({kJaneLine, "  Minutes on line:  12", "  Call ended Normally"}),
          .countDat = crlf({"12-22-2026", " 4 "}),
          .history = crlf({recordLine({.name = "AL BRANDT", .node = " 2"})})};
}

// Names that only a replacement in progress has.
inline std::vector<std::string> replacementLeftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& name : namesIn(dir)) {
    if (name.find(".talvenor-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// What a run of `files` leaves in a clean directory: the files to expect
// wherever a hostile directory leaves the run unharmed.
inline std::map<std::string, std::string> cleanRunOf(const BoardFiles& files) {
  TempDir clean;
  writeBoard(clean.path(), files);
  writeFile(clean / "LASTCALL.BBS", kOldBulletin);
  const RunResult run = runBinary(clean.path(), {"talvenor.cfg"});
  EXPECT_EQ(run.err, "");
  return snapshot(clean.path());
}

class HostileDirectory : public ::testing::Test {
 protected:
  HostileDirectory() {
    writeBoard(dir_.path(), board());
    writeFile(dir_ / "LASTCALL.BBS", kOldBulletin);
  }
  RunResult run(ChildSetup setup = {}) {
    setup.killAfterSeconds = 60;
    return runBinaryWith(dir_.path(), {"talvenor.cfg"}, setup);
  }
  std::string path(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
  TempDir elsewhere_;  // outside the board: where planted links point
};

}  // namespace talvenor::testing
