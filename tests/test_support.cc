#include "test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/run_failure.h"

namespace talvenor::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talvenor-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only directories behind; open them up first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), dir).string()] =
          readFile(entry.path().string());
    }
  }
  return files;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> splitLines(const std::string& bytes, OpenLine openLine) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (openLine == OpenLine::kKept && start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

std::string spaces(std::size_t n) { return std::string(n, ' '); }

std::string visible(std::string_view bytes, LineFeeds lineFeeds) {
  std::string shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) {
      shown += "{NUL}";
    } else if (b == 9) {
      shown += "{TAB}";
    } else if (b == 10) {
      shown += lineFeeds == LineFeeds::kBreakAfter ? "{LF}\n" : "{LF}";
    } else if (b == 13) {
      shown += "{CR}";
    } else if (b < 32 || b >= 127) {
      shown += "{" + std::to_string(b) + "}";
    } else if (c == '{') {
      shown += "{{";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

platform::LocalTime runMoment() { return moment(2026, 12, 22, 13, 5, 9, 50); }

platform::LocalTime moment(int year, int month, int day, int hour, int minute, int second,
                           int hundredths) {
  return platform::LocalTime{.year = year,
                             .month = month,
                             .day = day,
                             .hour = hour,
                             .minute = minute,
                             .second = second,
                             .hundredths = hundredths};
}

RunResult runTalvenor(const std::string& dir, const std::vector<std::string>& args,
                      const std::string& clock) {
  // The program a board runs has no clock seam; the tests' own build of it
  // reads the moment from the environment.
  if (clock.empty()) return runTalvenorWith(dir, args, {.binary = TALVENOR_BINARY, .clock = ""});
  return runTalvenorWith(dir, args, {.clock = clock});
}

RunResult runTalvenorWith(const std::string& dir, const std::vector<std::string>& args,
                          const ChildSetup& setup) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  const char* binary = setup.binary.c_str();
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
    if (!setup.clock.empty()) ::setenv("TALVENOR_TEST_CLOCK", setup.clock.c_str(), 1);
    for (const auto& [name, value] : setup.environment) ::setenv(name.c_str(), value.c_str(), 1);
    // A run that hangs ends by SIGALRM instead of holding up the tests.
    if (setup.killAfterSeconds > 0) ::alarm(setup.killAfterSeconds);
    if (setup.fileSizeLimit) {
      const rlimit limit{static_cast<rlim_t>(*setup.fileSizeLimit),
                         static_cast<rlim_t>(*setup.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(binary, argv.data());
    ::_exit(127);
  }
  const int status = waitFor(pid);
  RunResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

CapturedConsole::CapturedConsole(bool terminal)
    : console_(std::make_unique<Console>(
          terminal, [this](std::string_view bytes) { bytes_.append(bytes); })) {}

const std::string& CapturedConsole::flushed() {
  console_->flush();
  return bytes_;
}

std::string CapturedConsole::close() {
  console_.reset();
  return bytes_;
}

std::string processingScreen(std::string_view logonLine) {
  return "PROCESSING" + std::string(9, '.') + "\n\n" + std::string(logonLine) + "\n";
}

CallerRecord Call::record() const {
  return CallerRecord{name,    speed,     node,     date, minutes, status,
                      uploads, downloads, messages, city, time};
}

CallerRecord janeRoe() {
  return CallerRecord{.name = "JANE Q ROE",
                      .speed = "14400",
                      .node = " 3",
                      .date = "03-14-94",
                      .minutes = 45,
                      .status = "N",
                      .uploads = 0,
                      .downloads = 2,
                      .messages = 1,
                      .city = "ELM CREEK, IL",
                      .time = "21:07"};
}

std::string describe(const CallerRecord& r) {
  const auto text = [](const std::string& t) { return "[" + visible(t, LineFeeds::kInline) + "]"; };
  // Nine significant digits tell every two single-precision values apart.
  const auto number = [](float v) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(v));
    return std::string(digits);
  };
  return "name=" + text(r.name) + " speed=" + text(r.speed) + " node=" + text(r.node) +
         " date=" + text(r.date) + " minutes=" + number(r.minutes) + " status=" + text(r.status) +
         " uploads=" + number(r.uploads) + " downloads=" + number(r.downloads) +
         " messages=" + number(r.messages) + " city=" + text(r.city) + " time=" + text(r.time);
}

std::string recordLine(const RecordFields& f) {
  const auto q = [](const std::string& t) { return "\"" + t + "\""; };
  return q(f.name) + "," + q(f.speed) + "," + q(f.node) + "," + q(f.date) + "," + f.minutes + "," +
         q(f.status) + "," + f.uploads + "," + f.downloads + "," + f.messages + "," + q(f.city) +
         "," + q(f.time);
}

std::string configBytes(const ConfigLines& config) {
  std::vector<std::string> lines = {config.stationId, config.callerLog, config.bulletin,
                                    config.callerCount};
  lines.insert(lines.end(), config.excluded.begin(), config.excluded.end());
  return crlf(lines);
}

void writeBoard(const std::string& dir, const BoardFiles& board) {
  writeFile(dir + "/" + board.configName, configBytes(board.config));
  writeFile(dir + "/" + board.config.callerLog, board.callerLog);
  if (board.countDat) writeFile(dir + "/count.dat", *board.countDat);
  if (board.history) writeFile(dir + "/MORVELT.TMP", *board.history);
}

std::vector<std::string> workFileNames(const std::string& stationId) {
  return {"bull" + stationId + ".tmp", "lc" + stationId + ".wrk", "ti" + stationId + ".wrk",
          "bu" + stationId + ".tmp", "TMP" + stationId + ".TMP"};
}

std::vector<std::string> workFilesIn(const std::string& dir, const std::string& stationId) {
  std::vector<std::string> found;
  for (const auto& name : workFileNames(stationId)) {
    if (exists(dir + "/" + name)) found.push_back(name);
  }
  return found;
}

pid_t spawnTalvenor(const std::string& dir, const std::string& configPath,
                    const std::string& errPath, const std::string& outPath,
                    const std::string& holdPipe) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TALVENOR_TEST_", 14) != 0) environment.emplace_back(*entry);
  }
  environment.push_back(std::string("TALVENOR_TEST_CLOCK=") + kRunClock);
  if (!holdPipe.empty()) environment.push_back("TALVENOR_TEST_HOLD=" + holdPipe);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = TALVENOR_FIXED_CLOCK_BINARY;
  std::string argument = configPath;
  char* argv[] = {binary.data(), argument.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(binary.c_str(), argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace talvenor::testing
