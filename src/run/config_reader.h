#pragma once

// The configuration file: station id, caller-log path, bulletin path,
// caller count, then exclusion names until the end of the data, read field
// by field by list input.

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
