#pragma once

// The configuration file, read field by field by list input. Its lines are
// described once, in the sysop's manual (docs/manual.md, "The configuration
// file"), which tests/manual_page_test.cc holds to this reader.

#include <string>
#include <string_view>

#include "board/run_config.h"
#include "platform/warning.h"

namespace talvenor {

// The path as the command line gives it: leading spaces skipped, letters
// a to z made capitals, everything else (spaces too) kept.
std::string configPathFromCommandLine(std::string_view commandLine);

// The file to open for `commandLine`: the upper-cased path when it exists,
// else the path as typed, else the path matched without regard to letter
// case. Throws RunFailure when none exists or the command line is empty.
std::string locateConfigFile(std::string_view commandLine);

// A caller count that holds no number is read as 0, as list input reads
// it, and `warn` is told so: the bulletin would otherwise list no one
// without a word.
RunConfig readConfig(const std::string& path, const WarningSink& warn = {});

}  // namespace talvenor
