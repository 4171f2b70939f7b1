// The console as a shell may leave it to a run: started in the background
// of a terminal that stops background writers (`stty tostop`), or with its
// standard descriptors closed. Neither may stop the run nor put the
// console's screens into a board file.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {
namespace {

const std::vector<std::string> kCall = {"12-22-26  11:08  (1) JANE Q ROE (14400) (X) ELM CREEK, IL",
                                        "  Minutes on line:  45", "  Call ended Normally"};

void startBoard(const TempDir& board) {
  writeBoard(board.path(), {.callerLog = crlf(kCall), .countDat = "12-22-2026\r\n 7 \r\n"});
}

// Runs the tests' talvenor in `dir` as the child of a fork, after `prepare`
// has set up its descriptors; its exit status, or -1 when it was still
// running (or stopped) after 30 seconds.
template <typename Prepare>
int runForked(const std::string& dir, Prepare prepare) {
  const pid_t child = ::fork();
  if (child == 0) {
    prepare();
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::setenv("TALVENOR_TEST_CLOCK", kRunClock, 1);
    char* const argv[] = {const_cast<char*>(TALVENOR_FIXED_CLOCK_BINARY),
                          const_cast<char*>("talvenor.cfg"), nullptr};
    ::execv(TALVENOR_FIXED_CLOCK_BINARY, argv);
    ::_exit(121);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

// Why: with descriptors 0 and 1 closed, MORVELT.LCK was opened as
// descriptor 1 and the console's screens were written into it.
TEST(ConsoleDescriptors, ClosedAtStartTheyTakeNoBoardFile) {
  for (const std::vector<int>& closed :
       {std::vector<int>{0, 1}, std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    TempDir board;
    startBoard(board);
    const std::string err = board / "err";
    const int status = runForked(board.path(), [&closed, &err] {
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(errFd, 2);
      ::close(errFd);
      for (const int fd : closed) ::close(fd);
    });
    EXPECT_EQ(status, 0) << closed.size();
    EXPECT_EQ(readFile(err), "") << closed.size();
    EXPECT_EQ(readFile(board / "MORVELT.LCK"), "") << closed.size();
    EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 8 \r\n") << closed.size();
    EXPECT_NE(readFile(board / "LASTCALL.BBS").find("JANE Q ROE"), std::string::npos)
        << closed.size();
  }
}

// Why: a run started in the background of a terminal with `stty tostop` was
// stopped by SIGTTOU at its first screen, holding the lock, and every other
// node's run stopped after waiting 30 seconds for it.
TEST(ConsoleDescriptors, ABackgroundJobOnATerminalThatStopsWritersRunsToItsEnd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  const std::string slave = ::ptsname(master);
  TempDir board;
  startBoard(board);
  // The test is the terminal's session leader, in the foreground; the run
  // is a job of its own, in the background.
  const pid_t leader = ::fork();
  if (leader == 0) {
    ::setsid();
    const int terminal = ::open(slave.c_str(), O_RDWR);
    termios settings{};
    if (terminal < 0 || ::tcgetattr(terminal, &settings) != 0) ::_exit(100);
    settings.c_lflag |= TOSTOP;
    if (::tcsetattr(terminal, TCSANOW, &settings) != 0) ::_exit(101);
    const int status = runForked(board.path(), [terminal] {
      ::setpgid(0, 0);
      ::dup2(terminal, 1);
      ::dup2(terminal, 2);
    });
    ::_exit(status < 0 ? 102 : status);
  }
  // The terminal's screen is read, so that it never fills.
  std::thread reader([master] {
    char buffer[4096];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
  });
  int status = 0;
  ::waitpid(leader, &status, 0);
  // Every descriptor of the terminal is closed now: the reader's read ends.
  reader.join();
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "102: the run was still stopped after 30 seconds";
  EXPECT_EQ(readFile(board / "count.dat"), "12-22-2026\r\n 8 \r\n");
}

}  // namespace
}  // namespace talvenor::testing
#endif
