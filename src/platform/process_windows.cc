// The process on Windows: its arguments from the wide command line, no
// dialog box for a drive that is not ready, and the usage's words of this
// system.

#include "platform/windows_api.h"
// after windows.h, which it needs
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace talvenor::platform {

std::vector<std::string> commandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    const int length = static_cast<int>(std::wcslen(wide[i]));
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, wide[i], length, argument.data(), n, nullptr, nullptr);
    }
    arguments.push_back(std::move(argument));
  }
  ::LocalFree(wide);
  return arguments;
}

void prepareProcess() {
  // No dialog box for a drive that is not ready or a crash: a run in a
  // logoff batch file has nobody to click it away.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

std::string_view helpSwitch() { return "/?"; }

std::string_view manualName() { return "README.TXT"; }

}  // namespace talvenor::platform
