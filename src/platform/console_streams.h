#pragma once

// The process's standard streams: what they lead to, the console's
// writes, which never hold a run, and the viewer's own, which fail when
// they cannot be made. One file per system implements what the system
// tells (console_posix.cc, console_windows.cc); console_writer.cc is the
// writer every system shares.

#include <cstddef>
#include <string>
#include <string_view>

namespace talvenor::platform {

// Whether standard output is a terminal.
bool stdoutIsTerminal();
// Whether standard output is the null device, which keeps nothing written
// to it: a run need not write its screens there at all.
bool stdoutIsNullDevice();
// Whether the terminal on standard output shows every UTF-8 character
// whatever the locale says: a Windows console, which is written in UTF-16.
// Elsewhere the locale tells.
bool terminalTakesUtf8();

// The console: a stream that takes nothing (a closed pipe, a full disk) is
// not the run's failure, so these never report. Nor does one that takes no
// bytes for kConsoleWaitSeconds (a stopped terminal, a pipe nobody reads)
// hold the run: it goes on without the console, keeping what it writes up to
// a bound (the oldest screens beyond it are left out, and a warning at the
// end says how many bytes), and at the process's end waits as long again for
// the console to take what was kept.
inline constexpr double kConsoleWaitSeconds = 5.0;
void writeStdout(std::string_view bytes);
void writeStderr(std::string_view bytes);
// The same for a large block of standard output that its writer has no
// further use for: the bytes are taken over rather than copied, and
// `block` comes back empty, with room of its own to fill again.
void writeStdoutBlock(std::string& block);

// For a program whose output is its product (the viewer): writes all of
// `bytes` to standard output or throws a RunFailure ("cannot write standard
// output: ..." with the system's reason).
void writeStdoutOrFail(std::string_view bytes);
// Standard input to its end, but never more than `limit` bytes and one, so
// that a reader learns the input is over `limit` without taking all of it.
// A failing read throws a RunFailure ("cannot read standard input: ...").
std::string readStdinUpTo(std::size_t limit);

}  // namespace talvenor::platform
