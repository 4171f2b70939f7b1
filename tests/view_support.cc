#include "view_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace talvenor::testing {

RunResult runView(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TALVENOR_VIEW_BINARY));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    ::execve(TALVENOR_VIEW_BINARY, argv.data(), envp.data());
    ::_exit(127);
  }
  RunResult result;
  result.exitStatus = waitFor(pid);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

void makeExampleBulletin(const TempDir& board) {
  const std::string example = std::string(TALVENOR_SOURCE_DIR) + "/examples/board/";
  for (const char* name : {"talvenor.cfg", "CALLERS.LOG", "count.dat"}) {
    writeFile(board / name, readFile(example + name));
  }
  const std::vector<std::vector<std::string>> laterCalls = {
      {"*************************************************", "  Caller Number 123",
       "12-22-26  12:40  (2) BOB TANAKA (28800) (X) OSAKA, JP", "  (U) HAIKU.TXT",
       "  Minutes on line:   7", "  Call ended Normally"},
      {"*************************************************", "  Caller Number 124",
       "12-22-26  13:02  (1) CARLA MENDES (57600) (X) PORTO, PT", "  Message Left: To BOB TANAKA",
       "  Message Left: To SYSOP", "  Minutes on line:  19", "  Call ended Abnormally"},
      {"*************************************************", "  Caller Number 125",
       "12-23-26  00:04  (2) J\x9aRGEN|42 (9600) (X) K\x99LN, DE", "  (D) PIPES.ZIP",
       "  Minutes on line:  62", "  Call ended Normally"},
  };
  const auto run = [&board] {
    const RunResult result = runTalvenor(board.path(), {"talvenor.cfg"});
    if (result.exitStatus != 0 || !result.err.empty()) {
      throw std::runtime_error("talvenor failed on the example board: " + result.err);
    }
  };
  run();
  for (const auto& call : laterCalls) {
    writeFile(board / "CALLERS.LOG", readFile(board / "CALLERS.LOG") + crlf(call));
    run();
  }
}

std::string expectedViewOutput(const std::string& name) {
  return readFile(std::string(TALVENOR_SOURCE_DIR) + "/tests/data/view/" + name);
}

std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace talvenor::testing
