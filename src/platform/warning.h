#pragma once

#include <functional>
#include <string>

namespace talvenor {

// Where a stage hands on a message line for the program to print: most
// often a warning, what it could not do without stopping the run (a copy
// that could not be made); also a stop's line, a note or a finding of
// --check, each sink named for what it carries.
using WarningSink = std::function<void(const std::string&)>;

}  // namespace talvenor
