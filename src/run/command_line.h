#pragma once

// The command line of talvenor: the whole of it is one configuration path,
// unless it begins with one of the options of one table, from which both
// the reading of a command line and --help are made. A configuration file
// whose name is the whole command line always wins, so that a board whose
// configuration is called "-h" keeps working.

#include <string>

#include "run/run_driver.h"

namespace talvenor {

inline constexpr int kLongestLockTestHold = 3600;

// What a command line asks for.
struct CommandLineRequest {
  enum class Asked {
    kRun,        // a run in `mode` on the configuration
    kMistake,    // nothing: `text` says what is wrong with the options
    kAnswer,     // `text` on standard output (--help, --version)
    kLockTest,   // hold the run lock for `lockHoldSeconds` (0: a value not taken)
    kCallerLog,  // the path of the caller log the configuration names
    kCheck,      // a check of the board's setup
  };
  Asked asked = Asked::kRun;
  std::string text;
  std::string configCommandLine;  // what names the configuration file
  RunMode mode = RunMode::kAfterCall;
  int lockHoldSeconds = 0;
};

// Takes "--trust-share " out of the command line, first or right after the
// option it goes with; true when it was there.
bool takeTrustShare(std::string& commandLine);

// What the command line (with --trust-share taken) asks for. Throws
// RunFailure where a configuration path it looks for cannot be looked at.
CommandLineRequest readCommandLine(const std::string& commandLine);

// What --help shows.
std::string talvenorUsage();

}  // namespace talvenor
