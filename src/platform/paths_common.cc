// How a failure names a file, on every system.

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/run_failure.h"

namespace talvenor::platform {

std::string pathAsLookedUp(const std::string& path) {
  std::error_code error;
  // Only a path below the current directory is looked up there: on Windows
  // \BBS\COUNT.DAT and C:COUNT.DAT are not, though neither is absolute.
  const std::filesystem::path native = nativePath(path);
  if (path.empty() || native.has_root_directory() || native.has_root_name()) return shownName(path);
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) return shownName(path);
  // As bytes: the name itself elsewhere, UTF-8 on Windows.
  const std::u8string name = directory.u8string();
  return shownName(path) + " in " + shownName(std::string(name.begin(), name.end()));
}

}  // namespace talvenor::platform
