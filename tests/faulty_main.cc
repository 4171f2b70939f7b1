// talvenor with a fault planned, for the fault tests only: the program of
// the fixed-clock build (TALVENOR_TEST_CLOCK), whose file operations go
// through the platform's fault seam with the plan given in
// TALVENOR_TEST_FAULT ("OPERATION N ERROR": "write 3 ENOSPC" fails the third
// write call with ENOSPC). With TALVENOR_TEST_OPERATION_COUNTS naming a
// file, the run's count of each operation is written there at the end, one
// "OPERATION N" line each. It is never installed.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "clock_setting.h"
#include "fault_plan.h"
#include "fault_setting.h"
#include "platform/clock.h"
#include "run/program.h"

namespace {

int refuse(const char* what) {
  std::fprintf(stderr, "talvenor-faulty: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace testing = talvenor::testing;
  namespace platform = talvenor::platform;
  const char* clockSetting = std::getenv(testing::kClockVariable);
  const auto moment = testing::parseClockSetting(clockSetting == nullptr ? "" : clockSetting);
  if (!moment) return refuse("TALVENOR_TEST_CLOCK must be MM-DD-YYYY HH:MM:SS.hh");

  if (const char* faultSetting = std::getenv(testing::kFaultVariable)) {
    const auto plan = testing::parseFaultSetting(faultSetting);
    if (!plan) return refuse("TALVENOR_TEST_FAULT must be OPERATION N ERROR");
    platform::setFaultPlan(*plan);
  }

  platform::FixedClock clock(*moment);
  const int status = talvenor::runProgram(argc, argv, clock);

  if (const char* countsPath = std::getenv(testing::kOperationCountsVariable)) {
    std::FILE* counts = std::fopen(countsPath, "w");
    if (counts == nullptr) return refuse("cannot write the operation counts");
    for (const platform::FileOperation operation : testing::kAllFileOperations) {
      std::fprintf(counts, "%s %ld\n", testing::operationName(operation),
                   platform::fileOperationCount(operation));
    }
    std::fclose(counts);
  }
  return status;
}
