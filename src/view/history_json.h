#pragma once

// The history (MORVELT.TMP) as JSON for a board's web page: an array with
// one object per record line, oldest first, the eleven fields by their
// names in file order, texts converted from code page 437 to UTF-8 and
// numbers as numbers (whole numbers without a fraction).

#include <string>

#include "textio/input_channel.h"

namespace talvenor::view {

// Reads every record of `history` to its end; a line that does not give
// eleven fields puts the reading out of step and ends in RunFailure at the
// end of the data.
std::string historyJson(InputChannel& history);

}  // namespace talvenor::view
