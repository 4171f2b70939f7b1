#pragma once

// Helpers for the tests of talvenor-view: a run of the real viewer with a
// chosen environment, and an example board whose bulletin and history were
// made by real runs of talvenor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {

// Runs the built talvenor-view in `dir` with `args`, standard output a
// file, and the settings `environment` ("NAME=value" each), never the
// tester's own NO_COLOR or TERM (see runProgramAlone).
RunResult runView(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {});

// The same with the viewer's clock fixed at `clock` ("MM-DD-YYYY
// HH:MM:SS.hh"), for a layout's date and time of rendering.
RunResult runViewAt(const std::string& clock, const std::string& dir,
                    const std::vector<std::string>& args);

// The example board after four calls, each followed by a run of talvenor
// at kRunClock: JANE Q ROE from the shipped log, then BOB TANAKA, CARLA
// MENDES, and a caller whose name holds "|42" and whose name and city hold
// code page 437 letters (Ü, Ö). The bulletin is LASTCALL.BBS, the history
// MORVELT.TMP.
void makeExampleBulletin(const TempDir& board);

// A suite of tests over one example board made by makeExampleBulletin,
// once for the whole suite: its runs take most of a second.
class ExampleBulletinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board_ = new TempDir;
    makeExampleBulletin(*board_);
  }
  static void TearDownTestSuite() {
    delete board_;
    board_ = nullptr;
  }
  static const TempDir& board() { return *board_; }

 private:
  static inline TempDir* board_ = nullptr;
};

// The file of a test's expected output, in tests/data/view/.
std::string expectedViewOutput(const std::string& name);

}  // namespace talvenor::testing
