// Paths on Windows: names in UTF-16, spelled as the directory holds them,
// and the kind of volume a directory is on.

#include <cwchar>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/windows_internal.h"

namespace talvenor::platform {

std::string fileSystemType(const std::string& directory) {
  wchar_t volume[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(widePath(directory).c_str(), volume, MAX_PATH) ||
      !::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH)) {
    return {};
  }
  std::string type;
  for (const wchar_t* c = name; *c != L'\0'; ++c) type += *c < 128 ? static_cast<char>(*c) : '?';
  if (::GetDriveTypeW(volume) == DRIVE_REMOTE) type += " on a network drive";
  return type;
}

// Windows gives no other account a right to a directory through bits a run
// could read here; its access lists are the sysop's to set.

std::string findPathIgnoringCase(const std::string& path) {
  // The file system itself ignores letter case: the path as typed finds the
  // file, when there is one.
  return fileExists(path) ? pathAsStored(path) : std::string();
}

std::string pathAsStored(const std::string& path) {
  const bool utf8 = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                          static_cast<int>(path.size()), nullptr, 0) > 0;
  const auto asBytes = [utf8](const wchar_t* name) {
    const UINT codePage = utf8 ? CP_UTF8 : 437;
    const int length = static_cast<int>(std::wcslen(name));
    const int n = ::WideCharToMultiByte(codePage, 0, name, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(codePage, 0, name, length, bytes.data(), n, nullptr, nullptr);
    return bytes;
  };
  const auto sameIgnoringAsciiCase = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  std::string stored;
  std::size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  stored = path.substr(0, start);
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string part = path.substr(start, end - start);
    std::string spelled = part;
    // A wildcard would match other names; "." and ".." are no names.
    if (!part.empty() && part != "." && part != ".." &&
        part.find_first_of("*?") == std::string::npos) {
      WIN32_FIND_DATAW found{};
      const HANDLE search = ::FindFirstFileW(widePath(stored + part).c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        ::FindClose(search);
        const std::string name = asBytes(found.cFileName);
        if (sameIgnoringAsciiCase(name, part)) spelled = name;
      }
    }
    stored += spelled;
    if (end < path.size()) stored += path[end];
    start = end + 1;
  }
  return stored;
}

bool isPlainFileName(std::string_view name) {
  return name.find_first_of("/\\:") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::filesystem::path nativePath(const std::string& path) { return widePath(path); }

}  // namespace talvenor::platform
