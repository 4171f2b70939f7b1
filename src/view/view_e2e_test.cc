// talvenor-view on a bulletin and a history made by real runs of talvenor:
// every output whole, byte for byte, and the inputs and command lines that
// must not crash it.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

#include "view/view_options.h"
#include "view_support.h"

namespace talvenor::testing {
namespace {

using ViewOnExampleBoard = ExampleBulletinTest;

// The bulletin itself, so that a change in talvenor shows here first and
// not as a difference in every output.
TEST_F(ViewOnExampleBoard, TheBulletinTheOutputsStartFrom) {
  EXPECT_EQ(visible(readFile(board() / "LASTCALL.BBS")),
            visible(expectedViewOutput("LASTCALL.BBS")));
}

TEST_F(ViewOnExampleBoard, EachOutputWhole) {
  const struct {
    std::vector<std::string> options;
    const char* expected;
  } cases[] = {
      {{"--color"}, "lastcall.terminal"},
      {{"--terminal", "--colour"}, "lastcall.terminal"},
      {{}, "lastcall.txt"},  // standard output is a file: no colours
      {{"--text"}, "lastcall.txt"},
      {{"--html"}, "lastcall.html"},
      {{"--html-fragment"}, "lastcall-fragment.html"},
      {{"--ans"}, "lastcall.ans"},
      {{"--pipe"}, "lastcall.pipe"},
      {{"--ctrl-a"}, "lastcall.ctrl-a"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("LASTCALL.BBS");
    const RunResult run = runView(board().path(), args);
    EXPECT_EQ(run.exitStatus, 0) << c.expected;
    EXPECT_EQ(run.err, "") << c.expected;
    EXPECT_EQ(visible(run.out), visible(expectedViewOutput(c.expected))) << c.expected;
  }
}

TEST_F(ViewOnExampleBoard, HistoryAsJson) {
  const RunResult run = runView(board().path(), {"--json", "MORVELT.TMP"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expectedViewOutput("history.json"));
}

TEST_F(ViewOnExampleBoard, TerminalColoursFollowTheEnvironment) {
  const struct {
    std::vector<std::string> environment;
    std::vector<std::string> options;
    const char* expected;
  } cases[] = {
      {{"NO_COLOR=1"}, {"--color"}, "lastcall.terminal"},
      {{"TERM=dumb"}, {"--color"}, "lastcall.terminal"},
      {{"TERM=xterm"}, {"--no-color"}, "lastcall.txt"},
      {{"TERM=xterm"}, {}, "lastcall.txt"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("LASTCALL.BBS");
    const RunResult run = runView(board().path(), args, c.environment);
    EXPECT_EQ(visible(run.out), visible(expectedViewOutput(c.expected))) << c.environment[0];
  }
}

TEST_F(ViewOnExampleBoard, WritesAnOutputFileInOneStep) {
  TempDir site;
  writeFile(site / "lastcall.html", "old page");
  const RunResult run =
      runView(board().path(), {"--html", "-o", site / "lastcall.html", "LASTCALL.BBS"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(readFile(site / "lastcall.html"), expectedViewOutput("lastcall.html"));
  EXPECT_EQ(snapshot(site.path()).size(), 1u);
}

// Whatever the file holds, every output is made and the exit status is 0.
TEST(ViewOfBadInput, ShownAsWellAsItCanBe) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a cut-off code", "@X0F\x1d\x1d\r\n@X3", "\u2194\u2194\n@X3\n"},
      {"high bytes", "@X07\x9a\xc4\xdb\xfe\r\n", "\u00DC\u2500\u2588\u25A0\n"},
      {"no final line end", "@X0Alast", "last\n"},
      {"LF line ends", "one\ntwo\n", "one\ntwo\n"},
      {"a NUL and an ESC", std::string("a\0b\x1b[2Jc\r\n", 10), "a b\u2190[2Jc\n"},
      {"empty", "", ""},
      {"a binary file", binary, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "LASTCALL.BBS", c.bytes);
    for (const char* option :
         {"--color", "--text", "--html", "--html-fragment", "--ans", "--pipe", "--ctrl-a"}) {
      const RunResult run = runView(dir.path(), {option, "LASTCALL.BBS"});
      EXPECT_EQ(run.exitStatus, 0) << c.what << " " << option;
      EXPECT_EQ(run.err, "") << c.what << " " << option;
      if (std::string(option) == "--text" && !c.text.empty()) {
        EXPECT_EQ(visible(run.out), visible(c.text)) << c.what;
      }
    }
  }
}

// A hostile bulletin's own control bytes reach no terminal in any output:
// the OSC that would set the title and the CSI that would clear the screen
// keep only their text. Bytes from 128 stay as they are in the byte
// outputs, which are for code page 437 terminals, but for the second byte
// of C2 80-9F: a UTF-8 terminal showing the file would obey the pair as a
// C1 control (C2 9B is CSI), so it is "?".
TEST(ViewOfBadInput, AHostileBulletinsControlBytesAreShownNeverObeyed) {
  TempDir dir;
  writeFile(dir / "HOSTILE.BBS", "@X0E\x1b]0;owned\x07\xc2\x9b\x1b[2J\x1d\r\n");
  const struct {
    const char* option;
    std::string out;
  } cases[] = {
      {"--ans", "\x1b[0;1;33;40m?]0;owned?\xc2??[2J\x1d\x1b[0m\r\n"},
      {"--pipe", "|14|16?]0;owned?\xc2??[2J\x1d\r\n"},
      {"--ctrl-a",
       "\x01N\x01Y\x01H\x01"
       "0?]0;owned?\xc2??[2J\x1d\r\n"},
      {"--text", "\u2190]0;owned\u2022\u252C\u00A2\u2190[2J\u2194\n"},
      {"--color", "\x1b[0;93;40m\u2190]0;owned\u2022\u252C\u00A2\u2190[2J\u2194\x1b[0m\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = runView(dir.path(), {c.option, "HOSTILE.BBS"});
    EXPECT_EQ(run.exitStatus, 0) << c.option;
    EXPECT_EQ(run.err, "") << c.option;
    EXPECT_EQ(visible(run.out), visible(c.out)) << c.option;
  }
}

// Every prefix of a real bulletin, cut anywhere (inside a code, between CR
// and LF), still converts.
TEST_F(ViewOnExampleBoard, EveryCutOfTheBulletinConverts) {
  const std::string bulletin = readFile(board() / "LASTCALL.BBS");
  TempDir dir;
  for (std::size_t n = 0; n < 200; ++n) {
    writeFile(dir / "CUT.BBS", bulletin.substr(0, n));
    const RunResult run = runView(dir.path(), {"--pipe", "CUT.BBS"});
    ASSERT_EQ(run.exitStatus, 0) << n;
  }
}

TEST(ViewFailures, OneLineOnStandardErrorAndAUnixExitStatus) {
  TempDir dir;
  writeFile(dir / "BAD.TMP", "\"A\",\"1\"\r\n");
  writeFile(dir / "LASTCALL.BBS", crlf({"@X0F @CLS@ @X09          TALVENOR", ""}));
  writeFile(dir / "HOSTILE.TMP", crlf({"", R"("A","1"," 1","12-22-26",1E99)"
                                           "\x1b]0;owned\x07\n\xc2\x9b"
                                           R"(2J,"N",0,0,0,"X","Y")"}));
  std::filesystem::create_directory(dir / "ADIR");
  // A relative path is named with the directory it was looked up in.
  const std::string here = " in " + std::filesystem::canonical(dir.path()).string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"MISSING.BBS"},
       1,
       "talvenor-view: cannot open MISSING.BBS" + here + ": No such file or directory\n"},
#ifdef _WIN32  // the kind of file is looked at before it is opened
      {{"--html", "ADIR"},
       1,
       "talvenor-view: cannot open ADIR: it is a directory, not a regular file\n"},
#else
      {{"--html", "ADIR"}, 1, "talvenor-view: cannot open ADIR" + here + ": Is a directory\n"},
#endif
      {{"--json", "MISSING.TMP"},
       1,
       "talvenor-view: cannot open MISSING.TMP" + here + ": No such file or directory\n"},
      {{"--pipe", "-o", "NODIR/out.pipe", "BAD.TMP"}, 1, ""},
      {{"--json", "BAD.TMP"},
       1,
       "talvenor-view: BAD.TMP line 1 is not a history record: cannot read a text field: no "
       "data left (read past the end)\n"},
      {{"--json", "LASTCALL.BBS"},
       1,
       "talvenor-view: LASTCALL.BBS line 1 is not a history record: cannot read a text field: "
       "no data left (read past the end)\n"},
      // A hostile field: its escape sequence and its LF are shown, never obeyed.
      {{"--json", "HOSTILE.TMP"},
       1,
       "talvenor-view: HOSTILE.TMP line 2 is not a history record: cannot read a number: "
       "\"1E99^[]0;owned^G^J\\xC2\\x9B2J\" is beyond the single-precision range\n"},
#ifndef _WIN32  // no Windows file name holds a control byte
      {{"--text", "NO\x1b]0;owned\x07.BBS"},
       1,
       "talvenor-view: cannot open NO^[]0;owned^G.BBS" + here + ": No such file or directory\n"},
#endif
  };
  for (const auto& c : cases) {
    const RunResult run = runView(dir.path(), c.args);
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.exitStatus, c.status) << args;
    EXPECT_EQ(run.out, "") << args;
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err) << args;
    } else {
      // One line naming the tool; the platform's wording is tested there.
      EXPECT_EQ(run.err.rfind("talvenor-view: ", 0), 0u) << args << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << args << run.err;
    }
  }
}

// Why: as root, -o into a directory of another account's (a /var/www of
// www-data) once followed that account's link and replaced its target with
// the page; a destination another account owns or may write is refused,
// and one of the viewer's own account or root is written.
TEST(ViewFailures, ADestinationAnotherAccountOwnsOrMayWriteIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows access lists are the sysop's to set; no bits are read there";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a directory another owner";
  TempDir dir;
  writeFile(dir / "LASTCALL.BBS", crlf({"@X0F TALVENOR", ""}));
  const std::string www = dir / "www";
  const std::string victim = dir / "victim";
  const struct {
    uid_t owner;
    mode_t mode;
    std::string err;
  } cases[] = {
      {0, 0755, ""},
      {0, 01777, ""},
      {4321, 0755,
       "talvenor-view: cannot use " + www + "/page.html: " + www +
           " is owned by uid 4321, neither the run's account nor root\n"},
      {0, 0777,
       "talvenor-view: cannot use " + www + "/page.html: " + www +
           " can be written by other accounts (mode 0777)\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(www);
    ASSERT_EQ(::mkdir(www.c_str(), 0755), 0);
    writeFile(victim, "the victim\n");
    // The other account's link under the page's name.
    if (c.owner != 0) {
      ASSERT_EQ(::symlink(victim.c_str(), (www + "/page.html").c_str()), 0);
      ASSERT_EQ(::lchown((www + "/page.html").c_str(), c.owner, c.owner), 0);
    }
    ASSERT_EQ(::chown(www.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(www.c_str(), c.mode), 0);
    const RunResult run = runView(dir.path(), {"--text", "-o", www + "/page.html", "LASTCALL.BBS"});
    const std::string what = std::to_string(c.owner) + " " + std::to_string(c.mode);
    EXPECT_EQ(run.err, c.err) << what;
    EXPECT_EQ(run.exitStatus, c.err.empty() ? 0 : 1) << what;
    EXPECT_EQ(readFile(victim), "the victim\n") << what;
    if (c.err.empty()) {
      EXPECT_EQ(readFile(www + "/page.html"), " TALVENOR\n\n") << what;
    }
  }
#endif
}

// The input is a regular file or standard input, read to a bound: a FIFO
// or a device by name is refused at once, and nothing is read past 64 MB.
TEST(ViewInput, ARegularFileOrStandardInputWithinTheBound) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a shell, a FIFO and /dev/zero";
#else
  TempDir dir;
  const std::string history = crlf({recordLine({}), "", "  "});
  writeFile(dir / "MORVELT.TMP", history);
  writeFile(dir / "LASTCALL.BBS", "@X0Ahello\r\n");
  ASSERT_EQ(::mkfifo((dir / "FIFO.BBS").c_str(), 0600), 0);
  // Sparse: no byte of it is ever written, and none may be read.
  writeFile(dir / "HUGE.BBS", "");
  std::filesystem::resize_file(dir / "HUGE.BBS", 64 * 1024 * 1024 + 1);
  const std::string here = std::filesystem::canonical(dir.path()).string();
  const std::string json =
      "[\n  {\n    \"name\": \"JANE Q ROE\",\n    \"speed\": \"14400\",\n    \"node\": \" 3\",\n"
      "    \"date\": \"03-14-94\",\n    \"minutes\": 45,\n    \"status\": \"N\",\n"
      "    \"uploads\": 0,\n    \"downloads\": 2,\n    \"messages\": 1,\n"
      "    \"city\": \"ELM CREEK, IL\",\n    \"time\": \"21:07\"\n  }\n]\n";
  const struct {
    std::string command;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"--text LASTCALL.BBS", 0, "hello\n", ""},
      {"--text - <LASTCALL.BBS", 0, "hello\n", ""},
      {"--json - <MORVELT.TMP", 0, json, ""},
      {"--json MORVELT.TMP", 0, json, ""},
      {"--pipe - <LASTCALL.BBS", 0, "|10|16hello\r\n", ""},
      {"cat LASTCALL.BBS | {view} --text -", 0, "hello\n", ""},
      {"--text FIFO.BBS", 1, "",
       "talvenor-view: cannot open FIFO.BBS: it is a FIFO, not a regular file\n"},
      {"--json /dev/zero", 1, "",
       "talvenor-view: cannot open /dev/zero: it is a character device, not a regular file\n"},
      {"--ans /dev/zero", 1, "",
       "talvenor-view: cannot open /dev/zero: it is a character device, not a regular file\n"},
      {"--text HUGE.BBS", 1, "",
       "talvenor-view: cannot read HUGE.BBS in " + here +
           ": it is 67108865 bytes, more than the 67108864 bytes (64 MB) that a bulletin or "
           "history may hold\n"},
      {"--json - </dev/zero", 1, "",
       "talvenor-view: cannot read standard input: it holds more than the 67108864 bytes (64 "
       "MB) that a bulletin or history may hold\n"},
  };
  for (const auto& c : cases) {
    // Bounded: a viewer that waited on its input would be ended at 20 s.
    std::string line = c.command;
    if (line.find("{view}") == std::string::npos) line = "{view} " + line;
    line.replace(line.find("{view}"), 6,
                 std::string("timeout -s KILL 20 '") + TALVENOR_VIEW_BINARY + "'");
    const std::string command = "cd '" + dir.path() + "' && " + line + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.command;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.command;
    EXPECT_EQ(readFile(dir / "out.txt"), c.out) << c.command;
    EXPECT_EQ(readFile(dir / "err.txt"), c.err) << c.command;
  }
#endif
}

// The output is the viewer's product: standard output that takes nothing
// is a failure, not a success.
TEST(ViewFailures, StandardOutputThatCannotBeWrittenIsExitStatusOne) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full and a shell's closed stream";
#else
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  writeFile(dir / "LASTCALL.BBS", "@X0Ahello\r\n");
  const struct {
    const char* redirect;
    const char* err;
  } cases[] = {
      {">/dev/full", "talvenor-view: cannot write standard output: No space left on device\n"},
      {">&-", "talvenor-view: cannot write standard output: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    const std::string command = "cd '" + dir.path() + "' && '" + TALVENOR_VIEW_BINARY +
                                "' --text LASTCALL.BBS " + c.redirect + " 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.redirect;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.redirect;
    EXPECT_EQ(readFile(dir / "err.txt"), c.err) << c.redirect;
  }
#endif
}

// One line saying what is wrong and where to look, not the whole usage;
// the command line's bytes are shown, never obeyed.
TEST(ViewFailures, UsageOnACommandLineItDoesNotUnderstand) {
  TempDir dir;
  writeFile(dir / "LASTCALL.BBS", "@X0Ahello\r\n");
  std::filesystem::create_directory(dir / "sub");
  // Wine may make no link; the case is then left out.
  std::error_code noLink;
  std::filesystem::create_symlink("../LASTCALL.BBS", dir / "sub/link.BBS", noLink);
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--htm", "LASTCALL.BBS"}, "unknown option --htm"},
      {{"--\x1b]0;owned\x07\n", "LASTCALL.BBS"}, "unknown option --^[]0;owned^G^J"},
      {{"--html", "-o", "LASTCALL.BBS", "LASTCALL.BBS"}, "-o LASTCALL.BBS names the input file"},
      {{"--ans", "-o", "./sub/../LASTCALL.BBS", "LASTCALL.BBS"},
       "-o ./sub/../LASTCALL.BBS names the input file"},
      {{"--text", "-o", "sub/link.BBS", "LASTCALL.BBS"}, "-o sub/link.BBS names the input file"},
      {{"--text"}, "no input file"},
  };
  for (const auto& c : cases) {
    if (noLink && c.args[2] == "sub/link.BBS") continue;
    const RunResult bad = runView(dir.path(), c.args);
    EXPECT_EQ(bad.exitStatus, 2) << c.line;
    EXPECT_EQ(bad.out, "") << c.line;
    EXPECT_EQ(bad.err, "talvenor-view: " + c.line + "\ntry 'talvenor-view --help'\n");
  }
  EXPECT_EQ(readFile(dir / "LASTCALL.BBS"), "@X0Ahello\r\n");

  const RunResult help = runView(dir.path(), {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: talvenor-view", 0), 0u);
  EXPECT_EQ(help.out, view::viewUsage());
  // The Windows way to ask, as talvenor.exe takes it; elsewhere "/?" is a
  // file name like any other.
  const RunResult slashHelp = runView(dir.path(), {"/?"});
#ifdef _WIN32
  EXPECT_EQ(slashHelp.exitStatus, 0);
  EXPECT_EQ(slashHelp.out, help.out);
  EXPECT_EQ(slashHelp.err, "");
#else
  EXPECT_NE(slashHelp.exitStatus, 0);
  EXPECT_EQ(slashHelp.out, "");
#endif

  const RunResult version = runView(dir.path(), {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, std::string("talvenor-view ") + TALVENOR_PROJECT_VERSION + "\n");
}

}  // namespace
}  // namespace talvenor::testing
