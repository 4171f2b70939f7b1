/*
 * Runs the viewer as a separate program on a board directory and builds the board it reads.
 * makeExampleBulletin grows the caller log call by call with a talvenor run after each, so the
 * bulletin comes from real runs; the two run helpers then start the viewer there.
 */
#include "view_support.h"

#include <stdexcept>

#include "clock_setting.h"

namespace talvenor::testing {

RunResult runView(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment) {
  return runProgramAlone(TALVENOR_VIEW_BINARY, dir, args, environment);
}

RunResult runViewAt(const std::string& clock, const std::string& dir,
                    const std::vector<std::string>& args) {
  // The clock travels as one NAME=value setting; text the program cannot parse makes it exit with
  // status 2.
  return runProgramAlone(TALVENOR_VIEW_FIXED_CLOCK_BINARY, dir, args,
                         {std::string(kClockVariable) + "=" + clock});
}

void makeExampleBulletin(const TempDir& board) {
  copyExampleBoard(board);
  // A hex escape takes in every hex digit after it, so a name with A to F right after \x9a would
  // need a split literal.
  const std::vector<std::vector<std::string>> laterCalls = {
      {"*************************************************", "  Caller Number 123",
       "12-22-26  12:40  (2) BOB TANAKA (28800) (X) OSAKA, JP", "  (U) HAIKU.TXT",
       "  Minutes on line:   7", "  Call ended Normally"},
      {"*************************************************", "  Caller Number 124",
       "12-22-26  13:02  (1) CARLA MENDES (57600) (X) PORTO, PT", "  Message Left: To BOB TANAKA",
       "  Message Left: To SYSOP", "  Minutes on line:  19", "  Call ended Abnormally"},
      {"*************************************************", "  Caller Number 125",
       "12-23-26  00:04  (2) J\x9aRGEN|42 (9600) (X) K\x99LN, DE", "  (D) PIPES.ZIP",
       "  Minutes on line:  62", "  Call ended Normally"},
  };
  const auto run = [&board] {
    const RunResult result = runBinary(board.path(), {"talvenor.cfg"});
    // Output on standard error counts as failure even with exit status 0.
    if (result.exitStatus != 0 || !result.err.empty()) {
      throw std::runtime_error("talvenor failed on the example board: " + result.err);
    }
  };
  run();
  for (const auto& call : laterCalls) {
    // crlf ends the last line too, so the next call starts on a line of its own.
    writeFile(board / "CALLERS.LOG", readFile(board / "CALLERS.LOG") + crlf(call));
    run();
  }
}

std::string expectedViewOutput(const std::string& name) {
  return readFile(std::string(TALVENOR_SOURCE_DIR) + "/tests/data/view/" + name);
}

}  // namespace talvenor::testing
