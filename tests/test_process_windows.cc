// Temporary directories and child processes on Windows.

#include <cwchar>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/windows_api.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

std::wstring wide(const std::string& bytes) { return platform::nativePath(bytes).native(); }

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument) {
  std::wstring q = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, L'\\');
  return q + L"\"";
}

// Which of this process's settings of the tests a child inherits.
enum class TestSettings { kInherited, kDropped };

// This process's environment, the tests' own settings in it inherited or
// dropped, less the `unset` names, with `clock` when it is given and the
// `extra` settings on top, as CreateProcessW takes it.
std::wstring environmentWith(const std::string& clock,
                             const std::vector<std::pair<std::string, std::string>>& extra,
                             TestSettings testSettings,
                             const std::vector<std::wstring>& unset = {}) {
  std::vector<std::pair<std::wstring, std::wstring>> settings;
  if (!clock.empty()) settings.emplace_back(L"TALVENOR_TEST_CLOCK", wide(clock));
  for (const auto& [name, value] : extra) settings.emplace_back(wide(name), wide(value));
  const auto isSet = [&settings, &unset, testSettings](const wchar_t* entry) {
    if (testSettings == TestSettings::kDropped && ::_wcsnicmp(entry, L"TALVENOR_TEST_", 14) == 0) {
      return true;
    }
    const auto names = [entry](const std::wstring& name) {
      const std::wstring prefix = name + L"=";
      return ::_wcsnicmp(entry, prefix.c_str(), prefix.size()) == 0;
    };
    for (const auto& setting : settings) {
      if (names(setting.first)) return true;
    }
    for (const auto& name : unset) {
      if (names(name)) return true;
    }
    return false;
  };
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    if (isSet(entry)) continue;
    block += entry;
    block += L'\0';
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : settings) {
    block += name + L"=" + value;
    block += L'\0';
  }
  return block + L'\0';
}

HANDLE openForChild(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE h =
      ::CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                    write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path + " for a child");
  return h;
}

// This process's environment without the tests' own settings, NO_COLOR and
// TERM, and with the `entries` ("NAME=value" each) on top. The rest stays,
// as a Windows program expects the system's own settings (SystemRoot, TEMP).
std::wstring environmentOf(const std::vector<std::string>& entries) {
  std::vector<std::pair<std::string, std::string>> extra;
  for (const auto& entry : entries) {
    const std::size_t equals = entry.find('=');
    extra.emplace_back(entry.substr(0, equals),
                       equals == std::string::npos ? "" : entry.substr(equals + 1));
  }
  return environmentWith("", extra, TestSettings::kDropped, {L"NO_COLOR", L"TERM"});
}

ChildProcess start(const std::string& binary, const std::vector<std::string>& args,
                   const std::string& dir, std::wstring environment, const std::string& outPath,
                   const std::string& errPath) {
  std::wstring commandLine = quoted(wide(binary));
  for (const auto& arg : args) commandLine += L" " + quoted(wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = openForChild("NUL", false);
  startup.hStdOutput = openForChild(outPath, true);
  startup.hStdError = openForChild(errPath, true);
  PROCESS_INFORMATION process{};
  // No console at all: with one of its own (a hidden one) a killed run
  // leaves its console host behind, holding this process's streams open.
  // Under wine on a busy machine a start now and then fails with an
  // internal error and succeeds when tried again; the program never ran.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) ::Sleep(100);
    started = ::CreateProcessW(wide(binary).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
                               wide(dir).c_str(), &startup, &process);
    error = ::GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
  }
  ::CloseHandle(startup.hStdInput);
  ::CloseHandle(startup.hStdOutput);
  ::CloseHandle(startup.hStdError);
  if (!started)
    throw std::runtime_error("cannot start " + binary + ": error " + std::to_string(error));
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

int exitCodeOf(ChildProcess child) {
  DWORD code = 0;
  ::GetExitCodeProcess(static_cast<HANDLE>(child), &code);
  ::CloseHandle(static_cast<HANDLE>(child));
  return static_cast<int>(code);
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("talvenor-test-" + std::to_string(random() % 1000000000u));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only files behind; open them up first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

RunResult runBinaryWith(const std::string& dir, const std::vector<std::string>& args,
                        const ChildSetup& setup) {
  if (setup.fileSizeLimit) throw std::logic_error("Windows has no file-size limit to set");
  const OutputCapture capture;
  const ChildProcess child =
      start(setup.binary, args, dir,
            environmentWith(setup.clock, setup.environment, TestSettings::kInherited),
            capture.outPath, capture.errPath);
  // A run that hangs is ended as SIGALRM would end it elsewhere.
  if (setup.killAfterSeconds > 0 &&
      ::WaitForSingleObject(static_cast<HANDLE>(child), setup.killAfterSeconds * 1000) ==
          WAIT_TIMEOUT) {
    ::TerminateProcess(static_cast<HANDLE>(child), 128 + 14);
  }
  return capture.collect(child);
}

ChildProcess spawnTalvenor(const std::string& dir, const std::string& configPath,
                           const std::string& errPath, const std::string& outPath,
                           const std::string& holdPipe,
                           const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::pair<std::string, std::string>> extra = settings;
  if (!holdPipe.empty()) extra.emplace_back("TALVENOR_TEST_HOLD", holdPipe);
  return start(TALVENOR_FIXED_CLOCK_BINARY, {configPath}, dir,
               environmentWith(kRunClock, extra, TestSettings::kDropped), outPath, errPath);
}

RunResult runProgramAlone(const std::string& binary, const std::string& dir,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& environment) {
  const OutputCapture capture;
  return capture.collect(
      start(binary, args, dir, environmentOf(environment), capture.outPath, capture.errPath));
}

int waitFor(ChildProcess child) {
  ::WaitForSingleObject(static_cast<HANDLE>(child), INFINITE);
  return exitCodeOf(child);
}

std::optional<int> exitStatusIfEnded(ChildProcess child) {
  if (::WaitForSingleObject(static_cast<HANDLE>(child), 0) != WAIT_OBJECT_0) return std::nullopt;
  return exitCodeOf(child);
}

void killProcess(ChildProcess child) {
  ::TerminateProcess(static_cast<HANDLE>(child), static_cast<UINT>(kKilledStatus));
}

RunHold::RunHold(const TempDir&) {
  static int made = 0;
  path_ = "\\\\.\\pipe\\talvenor-hold-" + std::to_string(::GetCurrentProcessId()) + "-" +
          std::to_string(++made);
  // Without waiting, so that the test can watch the run while it listens.
  const HANDLE pipe = ::CreateNamedPipeW(wide(path_).c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 16, 16, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + path_);
  handle_ = reinterpret_cast<std::intptr_t>(pipe);
}

RunHold::~RunHold() { release(); }

bool RunHold::waitUntilHeld(ChildProcess run, int& status) {
  const HANDLE pipe = reinterpret_cast<HANDLE>(handle_);
  for (;;) {
    if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
      return true;
    }
    if (::GetLastError() != ERROR_PIPE_LISTENING) return false;
    if (const auto ended = exitStatusIfEnded(run)) {
      status = *ended;
      return false;
    }
    ::Sleep(1);
  }
}

void RunHold::release() {
  if (handle_ == -1) return;
  const HANDLE pipe = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  DWORD put = 0;
  ::WriteFile(pipe, "x", 1, &put, nullptr);
  ::FlushFileBuffers(pipe);
  ::CloseHandle(pipe);
}

// Windows tells no process of another's opens of a file: the run is given
// the time a start under wine takes at most and must then still be waiting.
LockTries::LockTries(const std::string&) {}

LockTries::~LockTries() = default;

bool LockTries::waitUntilTriedAgain(ChildProcess run, std::optional<int>& ended) {
  ended = exitStatusWithin(run, std::chrono::milliseconds(2000));
  return !ended;
}

}  // namespace talvenor::testing
