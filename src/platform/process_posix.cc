// The process on POSIX systems: its arguments, its signals and standard
// streams made safe before a run, and the usage's words of this system.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace talvenor::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

namespace {

void openClosedStandardStreams() {
  // A standard stream the process was started without would otherwise be
  // the first file it opens (MORVELT.LCK as descriptor 1, taking the
  // screens): each is the null device instead, opened before any other.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

void prepareProcess() {
  openClosedStandardStreams();
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit (ulimit -f) the write then fails with EFBIG and
  // the run stops with a line, its replacements removed.
  ::signal(SIGXFSZ, SIG_IGN);
  // A run in a background job of a terminal (`stty tostop`) would be
  // stopped by its first screen while it holds the run lock; ignored, the
  // write goes through, and a terminal that refuses it is a console that
  // takes no bytes.
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
}

std::string_view helpSwitch() { return {}; }

std::string_view manualName() { return "talvenor(1)"; }

}  // namespace talvenor::platform
