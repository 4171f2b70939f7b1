#pragma once

// The console writer's own parts on each system: the shared writer
// (console_writer.cc) hands a stream its bytes through these.

#include <cstddef>
#include <string_view>

namespace talvenor::platform {

// The two standard streams the console writes, numbered as their POSIX
// descriptors.
enum class StandardStream { kOut = 1, kErr = 2 };

// True when the stream is a regular file, which always takes bytes (or
// fails) and so is written directly.
bool consoleIsRegularFile(StandardStream stream);
// Writes all of `bytes`, a failure left untold.
void writeConsoleDirect(StandardStream stream, std::string_view bytes);
// How many bytes the stream takes at once without waiting, as far as the
// system tells (the free room of a pipe); 0 when it does not.
std::size_t consoleRoom(StandardStream stream);
// True when standard output and standard error lead to one place (one
// terminal, one pipe), whose bytes must keep their order; also when the
// system cannot tell.
bool consoleStreamsShareAPlace();
// Writes some of the n bytes (n > 0), waiting as long as the stream takes;
// how many it took, 0 when it takes none (a closed pipe, a full disk).
std::size_t writeConsoleSome(StandardStream stream, const char* data, std::size_t n);

}  // namespace talvenor::platform
