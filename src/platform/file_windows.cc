// Files on Windows: opened once by name and checked through the handle,
// read, written, flushed and deleted, and the run's own work files known by
// their volume and number.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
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
  if (!::DeleteFileW(wide.c_str())) {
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

// Which file a handle opened: its volume and its number there.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool identityOf(HANDLE h, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// The work files this run created (kCreateFresh), by name, each with the
// file it is: a work file is read back only when its name still names that
// file, which another account that may write the directory can change. No
// handle is kept open for it: Windows would keep a deleted file's name taken
// until the handle closed.
std::map<std::string, FileIdentity>& ownFiles() {
  static auto* files = new std::map<std::string, FileIdentity>;
  return *files;
}

void forgetOwnFile(const std::string& path) { ownFiles().erase(path); }

void rememberOwnFile(const std::string& path, HANDLE h) {
  FileIdentity identity;
  if (identityOf(h, identity)) {
    ownFiles()[path] = identity;
  } else {
    forgetOwnFile(path);
  }
}

// False when the run wrote a work file at `path` and `h` opened another.
bool isTheFileTheRunWrote(const std::string& path, HANDLE h) {
  const auto& files = ownFiles();
  const auto found = files.find(path);
  if (found == files.end()) return true;
  FileIdentity identity;
  return identityOf(h, identity) && identity == found->second;
}

}  // namespace

File File::open(const std::string& path, Mode mode) {
  checkOpenableName(path);
  const std::wstring wide = widePath(path);
  // The read-only attribute holds for every user, an administrator too.
  if (mode == Mode::kReadWriteCreate && isReadOnlyFile(wide))
    failWithErrno("open", shownName(path), EACCES);
  const bool regularOnly = mode == Mode::kReadInput || mode == Mode::kReadOwn;
  HANDLE h = INVALID_HANDLE_VALUE;
  switch (mode) {
    case Mode::kRead:
    case Mode::kReadInput:
      // A link is followed here, as Windows always has; what it led to is
      // examined below on the handle.
      h = systemCreate(wide, GENERIC_READ, OPEN_EXISTING);
      break;
    case Mode::kReadOwn:
      // Opened as what stands at the name, a link itself included: a link
      // is refused below, and so is a file other than the one the run wrote.
      h = systemCreate(wide, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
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
  if (mode == Mode::kReadOwn && !isTheFileTheRunWrote(path, h)) {
    throw RunFailure("cannot open " + shownName(path) +
                     ": it is no longer the file this run wrote there");
  }
  if (mode == Mode::kCreateFresh) rememberOwnFile(path, h);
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

void File::seek(std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!::SetFilePointerEx(asHandle(handle_), to, nullptr, FILE_BEGIN)) fail("seek in");
}

void File::truncate(std::uint64_t size) {
  // The end of file is set at the file position; the position stays where
  // it was, as a cut leaves it elsewhere.
  LARGE_INTEGER zero{};
  LARGE_INTEGER was{};
  if (!::SetFilePointerEx(asHandle(handle_), zero, &was, FILE_CURRENT)) fail("cut");
  seek(size);
  if (!::SetEndOfFile(asHandle(handle_))) fail("cut");
  if (!::SetFilePointerEx(asHandle(handle_), was, nullptr, FILE_BEGIN)) fail("cut");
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
  forgetOwnFile(path);
  checkOpenableName(path);
  removeLeftover(path, widePath(path));
}

void removeFile(const std::string& path) {
  forgetOwnFile(path);
  if (faultPlanned(FileOperation::kRemove)) {
    failWithError("delete", shownName(path), ::GetLastError());
  }
  // A network drive may refuse for a moment to delete a file just closed,
  // and a virus scanner may hold it: tried again for up to two seconds, as
  // a move over the bulletin is.
  const std::wstring wide = widePath(path);
  DWORD error = 0;
  const bool removed = retriedForTwoSeconds(
      [&] {
        if (::DeleteFileW(wide.c_str())) return true;
        error = ::GetLastError();
        return false;
      },
      [&] { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; },
      std::chrono::milliseconds(5));
  if (!removed) failWithError("delete", shownName(path), error);
}

}  // namespace talvenor::platform
