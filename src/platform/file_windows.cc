// Files on Windows: opened once by name and checked through the handle,
// read, written, flushed and deleted, and the run's own work files known by
// their volume and number.

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/platform_internal.h"
#include "platform/run_failure.h"
#include "platform/test_seams.h"
#include "platform/windows_internal.h"

namespace talvenor::platform {
namespace {

// Removes what stands where a fresh file is to be created. A symbolic link
// goes, its target stays; a read-only leftover goes too, as it would
// elsewhere.
void removeLeftover(const std::string& path, const std::wstring& wide) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) failWithErrno("open", shownName(path), EISDIR);
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if (!removeWaitingForTheShare(wide)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) failWithError("remove the leftover", shownName(path), error);
  }
}

// What a handle opened, told by the handle itself.
enum class Opened { kRegular, kDirectory, kLink, kCharacterDevice, kPipe, kOther, kUnknown };

// kUnknown, with the last error set, when the handle cannot be examined. A
// reparse point that stands for another name (a symbolic link, a junction)
// is a link; any other kind (a deduplicated or a cloud file) is the file
// itself.
Opened examineOpened(HANDLE h) {
  ::SetLastError(ERROR_SUCCESS);
  switch (::GetFileType(h)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: return Opened::kCharacterDevice;
    case FILE_TYPE_PIPE: return Opened::kPipe;
    default: return ::GetLastError() == ERROR_SUCCESS ? Opened::kOther : Opened::kUnknown;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return Opened::kUnknown;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // A reparse point whose kind cannot be told is taken for a link.
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        IsReparseTagNameSurrogate(tag.ReparseTag)) {
      return Opened::kLink;
    }
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Opened::kDirectory;
  return Opened::kRegular;
}

const char* kindName(Opened opened) {
  switch (opened) {
    case Opened::kDirectory: return "a directory";
    case Opened::kCharacterDevice: return "a character device";
    case Opened::kPipe: return "a pipe";
    case Opened::kLink: return "a symbolic link";
    default: return "no regular file";
  }
}

}  // namespace

File File::open(const std::string& path, Mode mode) {
  checkOpenableName(path);
  const std::wstring wide = widePath(path);
  // The read-only attribute holds for every user, an administrator too.
  if (mode == Mode::kReadWriteCreate && isReadOnlyFile(wide))
    failWithErrno("open", shownName(path), EACCES);
  const bool regularOnly = mode == Mode::kReadInput;
  HANDLE h = INVALID_HANDLE_VALUE;
  switch (mode) {
    case Mode::kRead:
    case Mode::kReadInput:
      // A link is followed here, as Windows always has; what it led to is
      // examined below on the handle.
      h = systemCreate(wide, GENERIC_READ, OPEN_EXISTING);
      break;
    case Mode::kCreateFresh:
      // A leftover planted again between the removal and the creation is
      // removed again; one that keeps coming back fails.
      for (int tries = 0; tries < 3 && h == INVALID_HANDLE_VALUE; ++tries) {
        removeLeftover(path, wide);
        h = systemCreate(wide, GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
      }
      break;
    case Mode::kReadWriteCreate:
      // Created only at the name itself: a link there is opened as the link,
      // and then followed to an existing file only.
      h = systemCreate(wide, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                       FILE_FLAG_OPEN_REPARSE_POINT);
      if (h != INVALID_HANDLE_VALUE && examineOpened(h) == Opened::kLink) {
        ::CloseHandle(h);
        h = systemCreate(wide, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
      }
      break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A directory does not open as a file at all here; say what it is.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if ((error & kPlannedFaultBit) == 0 && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (regularOnly) {
        failNotRegular("open", path, "a directory");
      }
      failWithErrno("open", pathAsLookedUp(path), EISDIR);
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      failMissing(path, systemReason(error));
    }
    failWithError("open", pathAsLookedUp(path), error);
  }
  File file(reinterpret_cast<std::intptr_t>(h), path);
  // What was opened, not the name: a name looked at before the opening may
  // have named another file since. A device or a pipe is refused before a
  // byte of it is read.
  if (faultPlanned(FileOperation::kExamine)) {
    failWithError("examine", pathAsLookedUp(path), ::GetLastError());
  }
  const Opened opened = examineOpened(h);
  if (opened == Opened::kUnknown) {
    failWithError("examine", pathAsLookedUp(path), ::GetLastError());
  }
  if (opened == Opened::kLink) {
    failLinkNotFollowed(path);
  }
  if (opened == Opened::kDirectory && !regularOnly) {
    failWithErrno("open", pathAsLookedUp(path), EISDIR);
  }
  if (opened != Opened::kRegular) {
    failNotRegular("open", path, kindName(opened));
  }
  return file;
}

void closeHandleQuietly(std::intptr_t handle) { ::CloseHandle(asHandle(handle)); }

void File::fail(const char* operation) const {
  failWithError(operation, shownName(path_), ::GetLastError());
}

std::size_t File::read(char* buffer, std::size_t n) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
  DWORD got = 0;
  if (!systemRead(asHandle(handle_), buffer, want, &got)) {
    // The writing end of a pipe has closed: that is its end.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    fail("read");
  }
  return got;
}

void File::writeAll(const char* data, std::size_t n) {
  while (n > 0) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    DWORD put = 0;
    if (!systemWrite(asHandle(handle_), data, want, &put)) fail("write");
    if (put == 0) failWithErrno("write", shownName(path_), ENOSPC);
    data += put;
    n -= put;
  }
}

std::uint64_t File::size() {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(asHandle(handle_), &size)) fail("examine");
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::chrono::system_clock::time_point File::modified() {
  FILETIME written{};
  if (!::GetFileTime(asHandle(handle_), nullptr, nullptr, &written)) fail("examine");
  // A FILETIME counts 100 ns ticks from 1601; the system clock's epoch is
  // 1970, 11,644,473,600 seconds later.
  const auto ticks = (static_cast<std::int64_t>(written.dwHighDateTime) << 32) |
                     static_cast<std::int64_t>(written.dwLowDateTime);
  const std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>> since1601(ticks);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          since1601 - std::chrono::seconds(11'644'473'600LL)));
}

void File::seek(std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!::SetFilePointerEx(asHandle(handle_), to, nullptr, FILE_BEGIN)) fail("seek in");
}

void File::sync() {
  if (systemSync(asHandle(handle_))) return;
  // A console or a pipe has nothing to flush to disk.
  const DWORD error = ::GetLastError();
  if ((error & kPlannedFaultBit) != 0 ||
      (error != ERROR_INVALID_HANDLE && ::GetFileType(asHandle(handle_)) == FILE_TYPE_DISK)) {
    failWithError("flush", shownName(path_), error);
  }
}

bool File::tryLockExclusive() {
  if (systemLock(asHandle(handle_))) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
  failWithError("lock", shownName(path_), error);
}

void File::close() {
  if (!isOpen()) return;
  const HANDLE h = asHandle(handle_);
  handle_ = -1;
  if (!systemClose(h)) failWithError("close", shownName(path_), ::GetLastError());
}

void clearForNewFile(const std::string& path) {
  checkOpenableName(path);
  removeLeftover(path, widePath(path));
}

void removeFile(const std::string& path) {
  if (!removeWaitingForTheShare(widePath(path))) {
    failWithError("delete", shownName(path), ::GetLastError());
  }
}

}  // namespace talvenor::platform
