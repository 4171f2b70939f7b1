#pragma once

// The sysop's check of a board's setup, without a run: "talvenor --check
// CONFIG" reads the configuration, the publication list and its layouts,
// count.dat, MORVELT.TMP, the caller log, the directories and the lock, as
// a run would find them, and this machine's clock against the times the
// board's directory gives a file, and tells each problem in one line: what
// is wrong, where, what to do. It changes no file of the board (the file it
// writes to read the directory's time, MORVELT.CLK, is deleted at once),
// counts nothing, and takes no lock that a run would wait on.

#include <string_view>

#include "platform/clock.h"
#include "platform/warning.h"

namespace talvenor {

// Checks the board whose configuration the command line names, in the
// current directory; each finding goes to `finding` as one line. Returns
// the number of findings. `clock` is the machine's, which count.dat's day is
// compared with.
int checkBoard(std::string_view commandLine, const WarningSink& finding, platform::Clock& clock);

}  // namespace talvenor
