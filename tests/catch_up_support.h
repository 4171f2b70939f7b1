// Runs of the program inside the test's process, in the current
// directory, and the calls and records the catch-up's tests write.
#pragma once

#include <string>
#include <vector>

#include "run/run_driver.h"
#include "test_support.h"

namespace talvenor::testing {

// One in-process run in the current directory.
struct RunOutcome {
  std::vector<std::string> warnings;
  std::vector<std::string> failures;
  std::vector<std::string> notes;
};

inline RunOutcome runIn(const std::string& commandLine, RunMode mode = RunMode::kAfterCall,
                        platform::Clock* runClock = nullptr) {
  platform::FixedClock fixed(runMoment());
  platform::Clock& clock = runClock != nullptr ? *runClock : fixed;
  CapturedConsole screen(false);
  RunOutcome run;
  RunEnvironment environment{screen.console(), clock,
                             [&run](const std::string& line) { run.warnings.push_back(line); },
                             [&run](const std::string& line) { run.failures.push_back(line); },
                             [&run](const std::string& line) { run.notes.push_back(line); }};
  runTalvenor(commandLine, environment, mode);
  return run;
}

inline std::string readIfThere(const std::string& path) {
  return exists(path) ? readFile(path) : "(missing)";
}

// A call of the caller log on node 1 from ELM CREEK, IL, and the record a
// run makes of it.
inline std::string logonCall(int number, const std::string& name, const std::string& date,
                             const std::string& time) {
  return crlf({"  Caller Number " + std::to_string(number),
               date + "  " + time + "  (1) " + name + " (14400) (X) ELM CREEK, IL",
               "  Minutes on line:  12", "  Call ended Normally"});
}

inline std::string recordOf(const std::string& name, const std::string& date,
                            const std::string& time) {
  return "\"" + name + "\",\"14400\",\" 1\",\"" + date + "\",12,\"N\",0,0,0,\"ELM CREEK, IL\",\"" +
         time + "\"";
}

}  // namespace talvenor::testing
