// Temporary directories and child processes on POSIX systems.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "test_support.h"

// Starts programs as forked children with their streams sent to files, reads back how they ended,
// and stages what they are tested under: a temporary directory, a run held at a FIFO, a lock held
// by another account. A child's pid goes from startChild to waitFor or exitStatusIfEnded;
// whichever reports the end also reaps the child, so a pid gives one result. Between fork and exec
// a failed open, chdir, account change or limit leaves through _exit with a status, as an
// exception there could not reach the test.
extern char** environ;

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
    // The iterator descends on the next increment, so a directory opened up here can still be
    // listed by this same walk.
    if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// In a forked child: standard input empty, output and error to the files
// `outPath` and `errPath`, the working directory `dir`.
void enterChild(const std::string& dir, const std::string& outPath, const std::string& errPath) {
  // Both files are opened before the chdir, so relative paths to them count from the directory of
  // the tests, not from `dir`.
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = ::open("/dev/null", O_RDONLY);
  // _exit skips the exit handlers and stdio buffers copied from the test process; exit would run
  // and flush them a second time.
  if (out < 0 || err < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
}

// `binary` and then `args`, as exec takes them.
std::vector<char*> argumentsOf(const std::string& binary, const std::vector<std::string>& args) {
  // The pointers borrow from `binary` and `args`, which must stay unchanged until the exec; the
  // null pointer ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts `binary` in `dir` with `args` and exactly the `environment`
// ("NAME=value" each), its streams as enterChild sets them.
pid_t startChild(const std::string& binary, const std::vector<std::string>& args,
                 const std::string& dir, const std::vector<std::string>& environment,
                 const std::string& outPath, const std::string& errPath) {
  // Everything the child needs is made before the fork.
  std::vector<char*> argv = argumentsOf(binary, args);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    enterChild(dir, outPath, errPath);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

RunResult runBinaryWith(const std::string& dir, const std::vector<std::string>& args,
                        const ChildSetup& setup) {
  const OutputCapture capture;
  std::vector<char*> argv = argumentsOf(setup.binary, args);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    enterChild(dir, capture.outPath, capture.errPath);
    // The child keeps the inherited environment here. setup.environment is applied after the clock
    // and so wins under the same name.
    if (!setup.clock.empty()) ::setenv("TALVENOR_TEST_CLOCK", setup.clock.c_str(), 1);
    for (const auto& [name, value] : setup.environment) ::setenv(name.c_str(), value.c_str(), 1);
    // A run that hangs ends by SIGALRM instead of holding up the tests.
    if (setup.killAfterSeconds > 0) ::alarm(setup.killAfterSeconds);
    // Groups go first and the user last: once setuid has given up root, the other two calls would
    // be refused. Status 126 sets this failure apart from the 127 of a failed start.
    if (setup.account != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(setup.account) != 0 ||
                               ::setuid(setup.account) != 0)) {
      ::_exit(126);
    }
    // Soft and hard limit are equal, so a program without privileges cannot raise it again. The
    // files that capture output and error fall under it too.
    if (setup.fileSizeLimit) {
      const rlimit limit{static_cast<rlim_t>(*setup.fileSizeLimit),
                         static_cast<rlim_t>(*setup.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return capture.collect(pid);
}

RunResult runProgramAlone(const std::string& binary, const std::string& dir,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& environment) {
  const OutputCapture capture;
  return capture.collect(
      startChild(binary, args, dir, environment, capture.outPath, capture.errPath));
}

namespace {
int exitStatusOf(int waitStatus) {
  // An exit with 3 gives 3; SIGKILL, number 9, gives 137 and SIGALRM, number 14, gives 142.
  // Without WUNTRACED waitpid reports no stopped child, so two cases are enough.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}
}  // namespace

int waitFor(ChildProcess child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return exitStatusOf(status);
}

std::optional<int> exitStatusIfEnded(ChildProcess child) {
  int status = 0;
  // waitpid returns 0 while the child still runs. Once a status has come back the child is reaped,
  // and the caller must not wait for it again.
  if (::waitpid(child, &status, WNOHANG) != child) return std::nullopt;
  return exitStatusOf(status);
}

void killProcess(ChildProcess child) { ::kill(child, SIGKILL); }

ChildProcess spawnProgram(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& dir, const std::string& outPath,
                          const std::string& errPath) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return startChild(binary, args, dir, environment, outPath, errPath);
}

namespace {

// This process's environment without the tests' settings, the clock fixed.
std::vector<std::string> runEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // 14 is the length of the prefix. An inherited TALVENOR_TEST_CLOCK has to go, or the name
    // would stand twice once the fixed one is added.
    if (std::strncmp(*entry, "TALVENOR_TEST_", 14) != 0) environment.emplace_back(*entry);
  }
  environment.push_back(std::string("TALVENOR_TEST_CLOCK=") + kRunClock);
  return environment;
}

}  // namespace

ChildProcess spawnTalvenor(const std::string& dir, const std::string& configPath,
                           const std::string& errPath, const std::string& outPath,
                           const std::string& holdPipe,
                           const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> environment = runEnvironment();
  if (!holdPipe.empty()) environment.push_back("TALVENOR_TEST_HOLD=" + holdPipe);
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return startChild(TALVENOR_FIXED_CLOCK_BINARY, {configPath}, dir, environment, outPath, errPath);
}

ChildProcess spawnTalvenorWith(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& errPath) {
  return startChild(TALVENOR_FIXED_CLOCK_BINARY, args, dir, runEnvironment(), kNoOutput, errPath);
}

RunHold::RunHold(const TempDir& dir) : path_(dir / "hold") {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path_);
}

RunHold::~RunHold() { release(); }

bool RunHold::waitUntilHeld(ChildProcess run, int& status) {
  // The FIFO opens for writing only once the run has opened it to read.
  for (;;) {
    // A blocking open would wait for a reader, and a run that ended early would go unnoticed. With
    // O_NONBLOCK the open fails with ENXIO as long as nobody reads.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      handle_ = fd;
      return true;
    }
    if (errno != ENXIO) return false;
    // This reaps the run. The other false return, on an unexpected error, leaves `status`
    // untouched and the run unreaped.
    if (const auto ended = exitStatusIfEnded(run)) {
      status = *ended;
      return false;
    }
    std::this_thread::yield();
  }
}

void RunHold::release() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  // A run that was killed while held has no reading end left: the write
  // then fails, and must not end the test by SIGPIPE.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  while (::write(fd, "x", 1) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGPIPE, &before, nullptr);
  ::close(fd);
}

LockTries::LockTries(const std::string& lockPath) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // The lock file must exist by now. Opens are noticed from here on, whichever process makes them,
  // the tests included.
  if (watch < 0 || ::inotify_add_watch(watch, lockPath.c_str(), IN_OPEN) < 0) {
    throw std::runtime_error("cannot watch " + lockPath + ": " + std::strerror(errno));
  }
  watch_ = watch;
}

LockTries::~LockTries() { ::close(static_cast<int>(watch_)); }

bool LockTries::waitUntilTriedAgain(ChildProcess run, std::optional<int>& ended) {
  const int watch = static_cast<int>(watch_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int opens = 0;
  // A second open is the sign that the run came back after a first try. False with `ended` empty
  // means that 30 seconds passed without it.
  while (opens < 2 && std::chrono::steady_clock::now() < deadline) {
    if ((ended = exitStatusIfEnded(run))) return false;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & IN_OPEN) != 0) ++opens;
      // Records vary in length: `len` bytes of name follow the fixed part and have to be stepped
      // over to reach the next one.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opens >= 2;
}

namespace {
// Enters `account` in a child, or ends the child.
void becomeAccount(unsigned account) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(account) != 0 || ::setuid(account) != 0) {
    ::_exit(2);
  }
}
}  // namespace

OtherAccountLock::OtherAccountLock(const std::string& path, unsigned account, LockHold hold) {
  int ready[2];
  int release[2];
  // `ready` tells the tests that the lock is held, `release` tells the child to let go. Both sides
  // close the ends they do not use: a reader that kept a writing end open itself would never see
  // end of file.
  if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    becomeAccount(account);
    const bool writes = hold == LockHold::kRecordWriteLock;
    const int fd = ::open(path.c_str(), writes ? O_RDWR : O_RDONLY);
    if (fd < 0) ::_exit(3);
    struct flock whole {};
    // Start and length stay zero from the initialiser, which covers the whole file however far it
    // grows.
    whole.l_type = writes ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    int locked = -1;
    switch (hold) {
      case LockHold::kRecordReadLock:
      case LockHold::kRecordWriteLock: locked = ::fcntl(fd, F_OFD_SETLK, &whole); break;
      case LockHold::kProcessReadLock: locked = ::fcntl(fd, F_SETLK, &whole); break;
      case LockHold::kSharedFlock: locked = ::flock(fd, LOCK_SH | LOCK_NB); break;
      case LockHold::kExclusiveFlock: locked = ::flock(fd, LOCK_EX | LOCK_NB); break;
    }
    if (locked != 0) ::_exit(4);
    (void)!::write(ready[1], "h", 1);
    char byte;
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char byte = 0;
  // The byte is sent after the lock is taken. A child that gave up closes the pipe by ending, so
  // the read returns 0 and held_ is false.
  held_ = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
}

OtherAccountLock::~OtherAccountLock() {
  ::close(release_);
  // Closing release_ ends the child's read and with it the child; waiting here means the lock is
  // gone when the destructor returns.
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool accountMayOpen(const std::string& path, unsigned account) {
  // The account is entered in a child, as the tests could not get their own rights back. A child
  // that fails to enter it ends with 2, which also counts as false.
  const pid_t pid = ::fork();
  if (pid == 0) {
    becomeAccount(account);
    ::_exit(::open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace talvenor::testing
