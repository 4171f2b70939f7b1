// The run layer's seams as the tests' build of the program has them (see
// src/run/run_seams.h).
//
// With TALVENOR_TEST_HOLD set to the path of a named pipe, the run stops
// just before it publishes its bulletin and goes on once a byte has been
// written to the pipe (or its writer has closed it): a test opening the
// pipe for writing knows the run is there. TALVENOR_TEST_WATCH_QUIET, in
// milliseconds, sets how long a run with --on-change waits for the caller
// log to stay as it is.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "run/run_seams.h"
#include "run/watched_run.h"

namespace talvenor {

void beforePublishing() {
  const char* pipePath = std::getenv("TALVENOR_TEST_HOLD");
  if (pipePath == nullptr || *pipePath == '\0') return;
  int fd;
  while ((fd = ::open(pipePath, O_RDONLY)) < 0 && errno == EINTR) {
  }
  if (fd < 0) return;
  char byte;
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

int watchQuietMilliseconds() {
  const char* quiet = std::getenv("TALVENOR_TEST_WATCH_QUIET");
  return quiet != nullptr ? std::atoi(quiet) : WatchedRunPlan{}.quietMilliseconds;
}

}  // namespace talvenor
