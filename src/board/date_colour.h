#pragma once

// The colour of a call's date in the list of last callers: it alternates
// with the second digit of the day, so that the calls of one day stand
// together.

#include <string>

namespace talvenor {

// "@X3B" for an even digit, "@X39" for an odd one, and none (nullptr) for a
// date whose fifth character is no digit.
const char* dateColourCode(const std::string& date);

}  // namespace talvenor
