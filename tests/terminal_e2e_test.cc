// Runs of the real binary on a terminal (a pseudo-terminal here) whose
// caller typed control sequences as his name: the operator's screen shows
// them as glyphs or question marks, never obeys them, in every locale and
// with NO_COLOR and TERM=dumb.

#include <gtest/gtest.h>

#ifdef _WIN32

// On Windows the test is skipped; elsewhere a table of cases drives it, each with an environment
// and the exact bytes expected on the screen. The test writes a fresh board whose caller log holds
// one hostile logon line. runOnTerminal then forks the binary onto a pseudo-terminal and gathers
// its output until the terminal closes, and the test compares exit status and bytes with the case.
TEST(TerminalRun, CallerTextReachesTheTerminalAsGlyphsNeverAsControls) {
  GTEST_SKIP() << "the run on a pseudo-terminal needs a POSIX pty; a Windows console is "
                  "written in UTF-16 and takes no control from the bytes";
}

#else

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {
namespace {

// The name holds ESC ]0;...BEL, which sets a terminal's window title, and ESC [2J, which clears
// its screen. If either got through raw, the received bytes would differ from the expected ones.
const std::string kHostileLogonLine =
    "03-14-94  21:07  (3) \x1b]0;owned\x07\x1b[2J (14400) (X) ELM CREEK, IL";

struct TerminalRun {
  std::string screen;  // every byte the terminal received
  // Stays -1 when the fork fails, which WIFEXITED rejects, so such a run cannot pass for exit
  // status 0.
  int waitStatus = -1;
};

// Runs talvenor in `dir` on a pseudo-terminal that passes bytes through
// unchanged, with only `environment` (and the test clock) set.
TerminalRun runOnTerminal(const std::string& dir,
                          const std::map<std::string, std::string>& environment) {
  // Raw mode switches off output processing, so a line feed arrives as LF and not as CR LF; the
  // expected screens rely on that.
  struct termios raw {};
  ::cfmakeraw(&raw);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &raw, nullptr);
  if (pid == 0) {
    // The list is filled before envp takes pointers into its strings, since a later push_back
    // could move them.
    std::vector<std::string> entries = {std::string("TALVENOR_TEST_CLOCK=") + kRunClock};
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char config[] = "talvenor.cfg";
    char* argv[] = {const_cast<char*>(TALVENOR_FIXED_CLOCK_BINARY), config, nullptr};
    if (::chdir(dir.c_str()) == 0) ::execve(TALVENOR_FIXED_CLOCK_BINARY, argv, envp.data());
    ::_exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  char buffer[4096];
  // Reading to the end comes before waitpid: a child blocked on a full terminal buffer would
  // otherwise never exit.
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has closed the terminal
    run.screen.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  ::waitpid(pid, &run.waitStatus, 0);
  return run;
}

struct TerminalCase {
  const char* what;
  std::map<std::string, std::string> environment;
  std::string screen;
};

const TerminalCase kTerminalCases[] = {
    {"a UTF-8 locale shows code page 437 glyphs",
     {{"TERM", "xterm"}, {"LANG", "en_US.UTF-8"}},
     "\x1b[2J\x1b[10;1H\x1b[94mREADING.........\n"
     "\x1b[2J\x1b[10;1H\x1b[96mPROCESSING.........\n"
     "\x1b[37m\n"
     "03-14-94  21:07  (3) \u2190]0;owned\u2022\u2190[2J (14400) (X) ELM CREEK, IL\n"
     "\x1b[2J\x1b[10;1H\x1b[93mANALYZING........\n"
     "\n"
     "\x1b[92m 3            \u2190]0;owned\u2022\u2190[2J\n"
     "\x1b[2J\x1b[10;1H\x1b[33mCREATING BULLETIN........\n"
     "\x1b[2J\x1b[10;1H\x1b[97mDONE......\n"
     "\x1b[39m"},
    {"the C locale shows question marks, NO_COLOR drops the colours",
     {{"TERM", "xterm"}, {"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}, {"NO_COLOR", "1"}},
     "\x1b[2J\x1b[10;1HREADING.........\n"
     "\x1b[2J\x1b[10;1HPROCESSING.........\n"
     "\n"
     "03-14-94  21:07  (3) ?]0;owned??[2J (14400) (X) ELM CREEK, IL\n"
     "\x1b[2J\x1b[10;1HANALYZING........\n"
     "\n"
     " 3            ?]0;owned??[2J\n"
     "\x1b[2J\x1b[10;1HCREATING BULLETIN........\n"
     "\x1b[2J\x1b[10;1HDONE......\n"},
    {"a dumb terminal gets no sequence at all",
     {{"TERM", "dumb"}, {"LC_CTYPE", "C.utf8"}},
     "READING.........\n"
     "PROCESSING.........\n"
     "\n"
     "03-14-94  21:07  (3) \u2190]0;owned\u2022\u2190[2J (14400) (X) ELM CREEK, IL\n"
     "ANALYZING........\n"
     "\n"
     " 3            \u2190]0;owned\u2022\u2190[2J\n"
     "CREATING BULLETIN........\n"
     "DONE......\n"},
};

TEST(TerminalRun, CallerTextReachesTheTerminalAsGlyphsNeverAsControls) {
  for (const TerminalCase& c : kTerminalCases) {
    TempDir board;
    writeBoard(board.path(),
               {.callerLog = crlf({kHostileLogonLine}), .countDat = "12-22-2026\r\n 4 \r\n"});
    const TerminalRun run = runOnTerminal(board.path(), c.environment);
    EXPECT_TRUE(WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 0) << c.what;
    // Control bytes are compared as text such as {27}, so a failure message does not itself drive
    // the terminal that shows it.
    EXPECT_EQ(visible(run.screen), visible(c.screen)) << c.what;
  }
}

}  // namespace
}  // namespace talvenor::testing

#endif
