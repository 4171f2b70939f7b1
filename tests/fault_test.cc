// A complete run with one file operation failing, at every operation of
// each kind in turn, as a full disk or a failing device would make it fail:
// the run says so in one line, leaves each shared file and the bulletin
// whole (old or new), leaves nothing behind but the work files of a stopped
// run, and the next run completes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault_setting.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

using platform::FaultPlan;
using platform::FileOperation;

const std::string kOldBulletin = "yesterday's bulletin\r\n";
const char* const kWatched[] = {"count.dat", "MORVELT.TMP", "LASTCALL.BBS"};
// MORVELT.POS is new or missing after a run, never another file.

// A small board: two calls in the log, a history that the run trims, an old
// bulletin, and the bu file a stopped run left, which the run removes.
void writeSmallBoard(const std::string& dir) {
  writeBoard(dir,
             {.config = {.callerCount = "2"},
              .callerLog = crlf({"12-22-26  09:30  (2) RUTH ELLISON (2400E) (X) PORT OFFICE, ME",
                                 "12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL"}),
              .countDat = crlf({"12-22-2026", " 4 "}),
              .history = crlf({recordLine({.name = "AL BRANDT", .node = " 2"}),
                               recordLine({.name = "MARTA KOIVU", .node = " 1"}),
                               recordLine({.name = "DAVE OKAFOR", .node = " 2"})})});
  writeFile(dir + "/LASTCALL.BBS", kOldBulletin);
  writeFile(dir + "/bu1.tmp", "the bulletin of a stopped run\r\n");
}

std::map<std::string, std::string> watchedFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : kWatched) files[name] = readFile(dir + "/" + name);
  return files;
}

RunResult runFaulty(const std::string& dir,
                    std::vector<std::pair<std::string, std::string>> environment) {
  return runBinaryWith(dir, {"talvenor.cfg"},
                       {.binary = TALVENOR_FAULTY_BINARY, .environment = std::move(environment)});
}

// A clean run of the small board: its files afterwards, and how many
// operations of each kind it made.
struct CleanRun {
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
  std::vector<std::string> names;  // in the directory after a completed run
  std::map<FileOperation, long> counts;
};

CleanRun cleanRun() {
  TempDir board;
  TempDir scratch;
  writeSmallBoard(board.path());
  CleanRun clean;
  clean.before = watchedFiles(board.path());
  const RunResult run = runFaulty(board.path(), {{kOperationCountsVariable, scratch / "counts"}});
  EXPECT_EQ(run.err, "");
  clean.after = watchedFiles(board.path());
  clean.names = namesIn(board.path());
  std::istringstream counts(readFile(scratch / "counts"));
  std::string name;
  long count = 0;
  while (counts >> name >> count) {
    for (const FileOperation operation : kAllFileOperations) {
      if (name == operationName(operation)) clean.counts[operation] = count;
    }
  }
  return clean;
}

TEST(FaultSeam, ACleanRunMakesEveryKindOfOperation) {
  const CleanRun clean = cleanRun();
  for (const FileOperation operation : kAllFileOperations) {
    EXPECT_GT(clean.counts.at(operation), 0) << operationName(operation);
  }
  EXPECT_NE(clean.after.at("count.dat"), clean.before.at("count.dat"));
  EXPECT_NE(clean.after.at("MORVELT.TMP"), clean.before.at("MORVELT.TMP"));
  EXPECT_NE(clean.after.at("LASTCALL.BBS"), clean.before.at("LASTCALL.BBS"));
}

// Why: the seam is for the tests' builds only; the program a board runs
// never obeys a setting of theirs.
TEST(FaultSeam, TheProgramABoardRunsIgnoresAPlannedFault) {
  TempDir board;
  writeSmallBoard(board.path());
  const RunResult run = runBinaryWith(
      board.path(), {"talvenor.cfg"},
      {.binary = TALVENOR_BINARY, .clock = "", .environment = {{kFaultVariable, "open 1 EIO"}}});
  EXPECT_EQ(run.err, "");
  EXPECT_NE(readFile(board / "LASTCALL.BBS"), kOldBulletin);
}

struct FaultKind {
  FileOperation operation;
  int error;
};

void PrintTo(const FaultKind& kind, std::ostream* out) {
  *out << operationName(kind.operation) << " " << errorName(kind.error);
}

std::string nameOf(const ::testing::TestParamInfo<FaultKind>& info) {
  return std::string(operationName(info.param.operation)) + "_" + errorName(info.param.error);
}

class FaultAtEveryStep : public ::testing::TestWithParam<FaultKind> {};

TEST_P(FaultAtEveryStep, LeavesOneLineWholeFilesAndABoardTheNextRunCompletes) {
  const CleanRun clean = cleanRun();
  const FileOperation operation = GetParam().operation;
  const int error = GetParam().error;
  const long points = clean.counts.at(operation);
  std::set<std::string> allowed(clean.names.begin(), clean.names.end());
  for (const std::string& name : workFileNames("1")) allowed.insert(name);

  int stops = 0;
  int warnings = 0;
  int countedShort = 0;
  for (long n = 1; n <= points; ++n) {
    const FaultPlan plan{.operation = operation, .occurrence = n, .error = error};
    const std::string what = faultSetting(plan);
    TempDir board;
    writeSmallBoard(board.path());
    const RunResult run = runFaulty(board.path(), {{kFaultVariable, what}});

    EXPECT_EQ(run.exitStatus, 0) << what;
    // One line, that gives the system's reason.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("talvenor: ", 0), 0u) << what << ": " << run.err;
    EXPECT_NE(run.err.find(std::strerror(error)), std::string::npos) << what << ": " << run.err;
    const bool warned = run.err.rfind("talvenor: warning: ", 0) == 0;
    (warned ? warnings : stops) += 1;

    // Each watched file byte for byte as it was, or as a clean run leaves it.
    const auto files = watchedFiles(board.path());
    for (const char* name : kWatched) {
      const std::string& bytes = files.at(name);
      EXPECT_TRUE(bytes == clean.before.at(name) || bytes == clean.after.at(name))
          << what << ": " << name << " is neither old nor new:\n"
          << visible(bytes);
    }
    // Nothing else left: the work files only when the run stopped, or the
    // one a completed run could not delete.
    for (const std::string& name : namesIn(board.path())) {
      const bool workFile =
          allowed.count(name) != 0 &&
          std::find(clean.names.begin(), clean.names.end(), name) == clean.names.end();
      const bool undeleted = warned && run.err == "talvenor: warning: cannot delete " + name +
                                                      ": " + std::strerror(error) +
                                                      "; the run completed\n";
      EXPECT_TRUE(allowed.count(name) != 0 && (!warned || !workFile || undeleted))
          << what << ": left " << name << " after " << run.err;
    }

    const RunResult next = runFaulty(board.path(), {});
    EXPECT_EQ(next.err, "") << what << ", the next run";
    EXPECT_EQ(namesIn(board.path()), clean.names) << what << ", the next run";
    // The call is counted once, by the run or by the next one; only a fault
    // after the history's replacement and before the counter's leaves it
    // counted short.
    const bool historyNew = files.at("MORVELT.TMP") == clean.after.at("MORVELT.TMP");
    const bool counterOld = files.at("count.dat") == clean.before.at("count.dat");
    if (readFile(board / "count.dat") != clean.after.at("count.dat")) {
      EXPECT_TRUE(historyNew && counterOld)
          << what << ": count.dat " << visible(readFile(board / "count.dat")) << " after "
          << run.err;
      ++countedShort;
    }
  }
  std::cout << "[ faults   ] " << operationName(operation) << " " << errorName(error) << ": "
            << points << " points, " << stops << " stops, " << warnings << " warnings, "
            << countedShort << " counted short (between the history's and the counter's "
            << "replacement)\n";
  ::testing::Test::RecordProperty("counted_short", countedShort);
}

std::vector<FaultKind> everyKind() {
  std::vector<FaultKind> kinds;
  for (const int error : {ENOSPC, EIO}) {
    for (const FileOperation operation : kAllFileOperations) kinds.push_back({operation, error});
  }
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FaultAtEveryStep, ::testing::ValuesIn(everyKind()),
                         nameOf);

}  // namespace
}  // namespace talvenor::testing
