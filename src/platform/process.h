#pragma once

// The process: its arguments, its set-up before a run, its environment and
// the usage's words that differ by system. One file per system implements
// it (process_posix.cc, process_windows.cc; process_common.cc what they
// share).

#include <string>
#include <string_view>
#include <vector>

namespace talvenor::platform {

// The process's arguments after the program's name, as bytes. On Windows
// they come from the wide command line, as UTF-8, so that nativePath gives
// back exactly the names that were typed.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Sets up the process so that no signal from a closed output stream, a
// file-size limit or a terminal's job control ends or stops it: the write
// fails or goes through instead (a stop line), and the exit status stays 0.
void prepareProcess();

// The usage's words that differ by system. On Windows "/?" asks for the
// usage too, and the sysop's manual is README.TXT beside the program; on
// other systems "/?" is a path like any other (no switch: empty) and the
// manual is the manual page.
std::string_view helpSwitch();
std::string_view manualName();

// The value of the environment variable `name`, empty when it is not set.

// The value of the environment variable `name`, empty when it is not set.
std::string environmentValue(const char* name);

}  // namespace talvenor::platform
