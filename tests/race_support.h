#pragma once

// What the race tests share: the second account, the number of runs per
// case, the end of an attacker's loop, and a watch on the directory that
// holds the victim.

#ifndef _WIN32
#include <signal.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace talvenor::testing {

// The account that goes at the board's names: no account of the board's.
inline constexpr uid_t kOtherAccount = 4321;

// TALVENOR_RACE_RUNS sets the runs per case: 2000 when unset, as for the
// figures of a release; CI's test presets run 200 to stay within minutes.
inline long runsPerCase() {
  const char* setting = std::getenv("TALVENOR_RACE_RUNS");
  const long runs = setting == nullptr ? 0 : std::atol(setting);
  return runs > 0 ? runs : 2000;
}

// Ends the second account's loop; false when it had already ended, and so
// raced nothing.
inline bool stopAttacker(pid_t pid) {
  int status = 0;
  const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  ::kill(pid, SIGKILL);
  if (running) ::waitpid(pid, &status, 0);
  return running;
}

// Every opening, change or creation in the directory outside the board that
// holds the victim.
class Watch {
 public:
  explicit Watch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, dir.c_str(),
                        IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                            IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE);
  }
  ~Watch() { ::close(fd_); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // Whether anything happened there since the last call.
  bool touched() {
    char events[4096];
    bool any = false;
    while (::read(fd_, events, sizeof events) > 0) any = true;
    return any;
  }

 private:
  int fd_;
};

}  // namespace talvenor::testing
#endif
