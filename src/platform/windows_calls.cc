// The system calls of the Windows files of the platform layer, each through
// the fault seam first, the reasons of Windows errors, and the names of
// paths those files share.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/platform_internal.h"
#include "platform/test_seams.h"
#include "platform/windows_internal.h"

namespace talvenor::platform {

// The system's reason for a failure. The errors a board meets every day
// read as they do on every other system ("No such file or directory"), so a
// sysop's logs and scripts see one text; any other error reads as Windows
// says it.
std::string systemReason(DWORD error) {
  if ((error & kPlannedFaultBit) != 0) {
    return std::strerror(static_cast<int>(error & ~kPlannedFaultBit));
  }
  int code = 0;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: code = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: code = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: code = ENOSPC; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: code = EEXIST; break;
    case ERROR_DIRECTORY: code = ENOTDIR; break;
    case ERROR_TOO_MANY_OPEN_FILES: code = EMFILE; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: code = ENOMEM; break;
    case ERROR_WRITE_PROTECT: code = EROFS; break;
    case ERROR_INVALID_PARAMETER: code = EINVAL; break;
    default: break;
  }
  if (code != 0) return std::strerror(code);
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPSTR>(&text),
      0, nullptr);
  std::string reason = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) ::LocalFree(text);
  // One line: no line break, no closing full stop.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  for (char& c : reason) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return reason.empty() ? "Windows error " + std::to_string(error) : reason;
}

// A Windows error becomes a failure in this one place.
void failWithError(const char* operation, const std::string& shown, DWORD error) {
  failOperation(operation, shown, systemReason(error));
}

// Path bytes become a Windows name: as UTF-8 when they are valid UTF-8
// (a name typed on a modern system), else as code page 437 (a name made
// on the board, where every byte is a character).
std::wstring widePath(const std::string& path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  UINT codePage = CP_UTF8;
  int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (n <= 0) {
    codePage = 437;
    n = ::MultiByteToWideChar(codePage, 0, path.data(), size, nullptr, 0);
  }
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, path.data(), size,
                        wide.data(), n);
  return wide;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

namespace {

// Where the directory part of a path ends: after its last separator, or
// after the drive of "C:NAME".
std::size_t nameStart(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) return i;
  }
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace

std::string directoryOf(const std::string& path) {
  const std::size_t start = nameStart(path);
  if (start == 0) return ".";
  if (start == 2 && path[1] == ':' && !isSeparator(path[0])) return path.substr(0, 2) + ".";
  std::size_t end = start;
  while (end > 1 && isSeparator(path[end - 1]) && !(end == 3 && path[1] == ':')) --end;
  return path.substr(0, end);
}

std::string baseNameOf(const std::string& path) { return path.substr(nameStart(path)); }

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || isSeparator(directory.back())) return directory + name;
  return directory + "\\" + name;
}

// Every file operation goes through the fault seam first: a planned fault
// fails it as the system would, with the last error set.
bool faultPlanned(FileOperation operation) {
  if (const int error = plannedFault(operation)) {
    ::SetLastError(kPlannedFaultBit | static_cast<DWORD>(error));
    return true;
  }
  return false;
}

HANDLE systemCreate(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  if (faultPlanned(FileOperation::kOpen)) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

BOOL systemRead(HANDLE h, char* buffer, DWORD n, DWORD* got) {
  if (faultPlanned(FileOperation::kRead)) return FALSE;
  return ::ReadFile(h, buffer, n, got, nullptr);
}

BOOL systemWrite(HANDLE h, const char* data, DWORD n, DWORD* put) {
  if (faultPlanned(FileOperation::kWrite)) return FALSE;
  return ::WriteFile(h, data, n, put, nullptr);
}

BOOL systemSync(HANDLE h) {
  if (faultPlanned(FileOperation::kSync)) return FALSE;
  return ::FlushFileBuffers(h);
}

// The handle is released even when the close fails.
BOOL systemClose(HANDLE h) {
  const int error = plannedFault(FileOperation::kClose);
  const BOOL closed = ::CloseHandle(h);
  if (error != 0) {
    ::SetLastError(kPlannedFaultBit | static_cast<DWORD>(error));
    return FALSE;
  }
  return closed;
}

BOOL systemLock(HANDLE h) {
  if (faultPlanned(FileOperation::kLock)) return FALSE;
  // The lock covers one byte far beyond any data, so that it excludes
  // other locks only and never a read or a write: exclusive use stays
  // advisory, as elsewhere. The system drops it with the handle.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

BOOL removeWaitingForTheShare(const std::wstring& path) {
  if (faultPlanned(FileOperation::kRemove)) return FALSE;
  DWORD error = 0;
  const bool removed = retriedForTwoSeconds(
      [&] {
        if (::DeleteFileW(path.c_str())) return true;
        error = ::GetLastError();
        return false;
      },
      [&] { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; },
      std::chrono::milliseconds(5));
  ::SetLastError(error);
  return removed ? TRUE : FALSE;
}

bool isReadOnlyFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace talvenor::platform
