// The standard streams a run may be started with, unattended or from a
// sysop's shell: closed ones, which must not become the board's files, and
// a terminal the run writes to from a background job, which must not stop
// it while it holds the run lock.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifndef _WIN32

// Runs the fixed-clock program in `dir` on talvenor.cfg with the standard
// streams in `closed` closed; its exit status, or -1.
int runWithClosedStreams(const std::string& dir, const std::vector<int>& closed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int fd : closed) ::close(fd);
    std::string clock = std::string("TALVENOR_TEST_CLOCK=") + kRunClock;
    char* envp[] = {clock.data(), nullptr};
    char config[] = "talvenor.cfg";
    char* argv[] = {const_cast<char*>(TALVENOR_FIXED_CLOCK_BINARY), config, nullptr};
    if (::chdir(dir.c_str()) == 0) ::execve(TALVENOR_FIXED_CLOCK_BINARY, argv, envp);
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Why: a run started with standard output closed (by a board's event
// runner, or `talvenor cfg >&-`) opened MORVELT.LCK as descriptor 1 and
// wrote its screens into the lock file. A closed stream is the null device
// for the run, and the board's files are as after any run.
TEST(ConsoleStreams, ClosedStandardStreamsNeverBecomeTheBoardsFiles) {
  TempDir expected;
  copyExampleBoard(expected);
  ASSERT_EQ(runBinary(expected.path(), {"talvenor.cfg"}).exitStatus, 0);
  for (const std::vector<int>& closed :
       {std::vector<int>{1}, std::vector<int>{0, 1}, std::vector<int>{0, 1, 2}}) {
    const std::string which = "closed " + std::to_string(closed.size()) + " streams";
    TempDir board;
    copyExampleBoard(board);
    EXPECT_EQ(runWithClosedStreams(board.path(), closed), 0) << which;
    EXPECT_EQ(readFile(board / "MORVELT.LCK"), "") << which;
    for (const char* name : {"LASTCALL.BBS", "MORVELT.TMP", "count.dat"}) {
      EXPECT_EQ(visible(readFile(board / name)), visible(readFile(expected / name)))
          << which << ": " << name;
    }
  }
}

// What a run in a background job of a terminal did: how it ended, and
// whether the terminal's stop signal held it.
struct BackgroundRun {
  bool ended = false;
  bool stopped = false;
  int exitStatus = -1;
};

// Runs the fixed-clock program in `dir` as a background job of a terminal
// with `stty tostop` set: the job's writes to the terminal send it the
// signal that stops a background job. A run that is stopped is killed.
BackgroundRun runInTheBackground(const std::string& dir) {
  int master = -1;
  const pid_t shell = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (shell == 0) {
    // The session's leader stands for the sysop's shell: its process group
    // is the terminal's foreground, the run's is another.
    struct termios modes {};
    ::tcgetattr(STDIN_FILENO, &modes);
    modes.c_lflag |= TOSTOP;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      std::string clock = std::string("TALVENOR_TEST_CLOCK=") + kRunClock;
      std::string term = "TERM=xterm";
      char* envp[] = {clock.data(), term.data(), nullptr};
      char config[] = "talvenor.cfg";
      char* argv[] = {const_cast<char*>(TALVENOR_FIXED_CLOCK_BINARY), config, nullptr};
      if (::chdir(dir.c_str()) == 0) ::execve(TALVENOR_FIXED_CLOCK_BINARY, argv, envp);
      ::_exit(127);
    }
    ::setpgid(job, job);
    int status = 0;
    for (int tries = 0; tries < 400; ++tries) {
      const pid_t got = ::waitpid(job, &status, WUNTRACED | WNOHANG);
      if (got == job && WIFSTOPPED(status)) {
        ::kill(job, SIGKILL);
        ::waitpid(job, &status, 0);
        ::_exit(100);
      }
      if (got == job) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(job, SIGKILL);
    ::_exit(102);
  }
  BackgroundRun run;
  if (shell < 0) return run;
  char buffer[4096];
  while (::read(master, buffer, sizeof buffer) > 0) {
  }
  ::close(master);
  int status = 0;
  if (::waitpid(shell, &status, 0) == shell && WIFEXITED(status)) {
    run.ended = true;
    run.stopped = WEXITSTATUS(status) == 100;
    run.exitStatus = WEXITSTATUS(status);
  }
  return run;
}

// Why: a run started in the background of a sysop's terminal with `stty
// tostop` was stopped by its first screen, holding the run lock, and every
// other node's run stopped after its wait. A background run goes on and
// completes.
TEST(ConsoleStreams, ARunInABackgroundJobOfATerminalIsNeverStoppedByIt) {
  TempDir board;
  copyExampleBoard(board);
  const BackgroundRun run = runInTheBackground(board.path());
  ASSERT_TRUE(run.ended);
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.exitStatus, 0);
  TempDir expected;
  copyExampleBoard(expected);
  ASSERT_EQ(runBinary(expected.path(), {"talvenor.cfg"}).exitStatus, 0);
  EXPECT_EQ(visible(readFile(board / "LASTCALL.BBS")),
            visible(readFile(expected / "LASTCALL.BBS")));
}

#else

TEST(ConsoleStreams, ClosedStandardStreamsNeverBecomeTheBoardsFiles) {
  GTEST_SKIP() << "Windows gives a process without a standard stream no handle in its place, "
                  "so no file a run opens can take one's";
}

TEST(ConsoleStreams, ARunInABackgroundJobOfATerminalIsNeverStoppedByIt) {
  GTEST_SKIP() << "Windows has no job control on a console";
}

#endif

}  // namespace
}  // namespace talvenor::testing
