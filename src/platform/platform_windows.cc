// The platform layer on Windows: the same guarantees as on POSIX systems,
// each in the Windows way.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "platform/clock.h"
#include "platform/console_writer.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/replacement_sweep.h"
#include "platform/run_failure.h"

namespace talvenor::platform {
namespace {

// A planned fault (see plannedFault) is an errno value in an error code of
// the application's own range (bit 29 set), so that it reads exactly as the
// same fault does on other systems.
constexpr DWORD kPlannedFaultBit = 0x20000000;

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
[[noreturn]] void failWithError(const char* operation, const std::string& shown, DWORD error) {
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

// Where the directory part of a path ends: after its last separator, or
// after the drive of "C:NAME".
std::size_t nameStart(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) return i;
  }
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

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

// Six characters for a replacement's name, from the ones a FAT directory
// also takes.
std::string randomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937 generator(std::random_device{}() ^
                                             static_cast<unsigned>(::GetCurrentProcessId()) ^
                                             static_cast<unsigned>(::GetTickCount64()));
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kChars[pick(generator)];
  return suffix;
}

HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Files are shared for reading, writing and deletion, so that another run
// or the board reading a file never blocks its replacement: exclusive use
// is the lock's business, as on every other system.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Every file operation goes through the fault seam first: a planned fault
// fails it as the system would, with the last error set.
bool faultPlanned(FileOperation operation) {
  if (const int error = plannedFault(operation)) {
    ::SetLastError(kPlannedFaultBit | static_cast<DWORD>(error));
    return true;
  }
  return false;
}

HANDLE systemCreate(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0) {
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

// Gives the new file the old one's attributes (hidden, system, archive, not
// indexed); Windows keeps no permission bits or owner of a file's own.
BOOL systemSetAttributes(HANDLE h, DWORD attributes) {
  if (faultPlanned(FileOperation::kSetAttributes)) return FALSE;
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
}

BOOL systemMove(const std::wstring& from, const std::wstring& to) {
  if (faultPlanned(FileOperation::kRename)) return FALSE;
  // A reader that opened the old file without leave to delete it (an
  // editor, a virus scanner) holds up the move for a moment.
  DWORD error = 0;
  const bool moved = retriedForTwoSeconds(
      [&] {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
          return true;
        }
        error = ::GetLastError();
        return false;
      },
      [&] {
        return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
               error == ERROR_LOCK_VIOLATION;
      },
      std::chrono::milliseconds(10));
  ::SetLastError(error);
  return moved ? TRUE : FALSE;
}

// What stands at `path` when it is no regular file, for a stop line or a
// warning; nothing for a regular file or none at all.
const char* irregularKind(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "a directory";
  }
  // Devices (NUL, CON, COM1) and pipes open as files; their type tells.
  const HANDLE h = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  const DWORD type = ::GetFileType(h);
  ::CloseHandle(h);
  switch (type) {
    case FILE_TYPE_DISK: return nullptr;
    case FILE_TYPE_CHAR: return "a character device";
    case FILE_TYPE_PIPE: return "a pipe";
    default: return "no regular file";
  }
}

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

bool isReadOnlyFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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
  const bool regularOnly = mode == Mode::kReadRegular || mode == Mode::kReadOwn;
  HANDLE h = INVALID_HANDLE_VALUE;
  switch (mode) {
    case Mode::kRead:
    case Mode::kReadRegular:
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

// LockFileEx already reaches an SMB server.
bool File::tryLockForRun() { return tryLockExclusive(); }

// Any handle that may read a file may lock it here too; who may open the
// lock file is the board directory's access list, which a run leaves as the
// sysop set it.
std::optional<ProcessLock> ProcessLock::tryTake(const std::string& path, const WarningSink&,
                                                bool&) {
  File file = File::open(path, File::Mode::kReadWriteCreate);
  if (!file.tryLockForRun()) return std::nullopt;
  return ProcessLock(std::move(file));
}

// Windows cannot test a lock without taking one: a shared lock of the
// run's byte, dropped at once, fails only while a run holds its own.
bool File::runLockHeldElsewhere() {
  const HANDLE h = asHandle(handle_);
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  if (::LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    ::UnlockFileEx(h, 0, 1, 0, &at);
    return false;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return true;
  failWithError("lock", shownName(path_), error);
}

void File::close() {
  if (!isOpen()) return;
  const HANDLE h = asHandle(handle_);
  handle_ = -1;
  if (!systemClose(h)) failWithError("close", shownName(path_), ::GetLastError());
}

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
  const std::wstring wideTarget = widePath(target_);
  // Only a regular file is replaced: a move over a device would put a plain
  // file where the sysop has something else.
  if (const char* kind = irregularKind(wideTarget)) {
    failNotRegular("replace", target_, kind);
  }
  // Windows replaces no read-only file; better to know before writing.
  if (isReadOnlyFile(wideTarget)) failWithErrno("replace", shownName(target_), EACCES);
  const DWORD old = ::GetFileAttributesW(wideTarget.c_str());
  const DWORD kept = old == INVALID_FILE_ATTRIBUTES ? 0 : old & kKeptAttributes;

  const std::string prefix =
      joinPath(directoryOf(target_), "." + baseNameOf(target_)) + kReplacementMark;
  // Created only where no file is: a name another run just took is never
  // shared.
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tempPath_ = prefix + randomSuffix();
    h = systemCreate(widePath(tempPath_), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    tempPath_.clear();
    failWithError("create a file beside", shownName(target_), error);
  }
  file_ = File(reinterpret_cast<std::intptr_t>(h), tempPath_);
  // Publishing without the old file's attributes would show a hidden
  // bulletin in listings; such a replacement is given up.
  if (!systemSetAttributes(h, kept)) {
    const DWORD error = ::GetLastError();
    file_ = File();
    ::DeleteFileW(widePath(tempPath_).c_str());
    tempPath_.clear();
    throw RunFailure("cannot give the new " + shownName(target_) +
                     " the old one's attributes: " + systemReason(error));
  }
  removeStaleReplacements(target_, tempPath_);
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !tempPath_.empty()) {
    file_ = File();
    ::DeleteFileW(widePath(tempPath_).c_str());
  }
}

void ReplacementFile::commit() {
  file_.sync();
  file_.close();
  if (!systemMove(widePath(tempPath_), widePath(target_))) {
    failWithError("replace", shownName(target_), ::GetLastError());
  }
  committed_ = true;
  // The move is written through to disk (MOVEFILE_WRITE_THROUGH): there is
  // no directory of its own to flush, but its failure is told the same way.
  if (faultPlanned(FileOperation::kSyncDirectory)) {
    throw ReplacementNotFlushed("cannot flush the directory of " + shownName(target_) +
                                " after replacing it: " + systemReason(::GetLastError()));
  }
}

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

// A move here is made with its write-through flag: no directory flush.
DirectoryFlushes::DirectoryFlushes() = default;
DirectoryFlushes::~DirectoryFlushes() = default;
void DirectoryFlushes::flushHeld() {}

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

namespace {

// The length of the n bytes at `data` without a UTF-8 character cut off
// at their end; all n when that would leave none.
std::size_t wholeCharacters(const char* data, std::size_t n) {
  for (std::size_t back = 1; back <= 3 && back < n; ++back) {
    const auto c = static_cast<unsigned char>(data[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

DWORD stdHandleOf(ConsoleStream stream) {
  return stream == ConsoleStream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

// A console window, as opposed to a file or a pipe.
bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// The colours and the cleared screen are escape sequences: a console that
// can be put into virtual-terminal processing shows them as a terminal
// does; an older one gets the plain text.
bool consoleTakesEscapes() {
  static const bool takes = [] {
    const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }();
  return takes;
}

// The error of a write that took nothing but reported no error.
DWORD errorOfFailedWrite() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
}

// Writes all of `bytes`; ERROR_SUCCESS, or the error of the write that
// failed. A process without the stream has nowhere to write and no failure.
DWORD writeStream(DWORD which, std::string_view bytes) {
  const HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || bytes.empty()) return ERROR_SUCCESS;
  if (isConsole(h)) {
    // A console is written in UTF-16, whatever code page it was left in:
    // the console's own text comes as UTF-8, and a stop line's file name
    // reads as it names the file (see widePath).
    const std::wstring wide = widePath(std::string(bytes));
    const wchar_t* data = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD put = 0;
      if (!::WriteConsoleW(h, data, left, &put, nullptr) || put == 0) return errorOfFailedWrite();
      data += put;
      left -= put;
    }
    return ERROR_SUCCESS;
  }
  const char* data = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::WriteFile(h, data, want, &put, nullptr) || put == 0) return errorOfFailedWrite();
    data += put;
    n -= put;
  }
  return ERROR_SUCCESS;
}

}  // namespace

bool stdoutIsTerminal() { return consoleTakesEscapes(); }

// NUL is one character device among others (a serial port, a printer)
// that nothing here tells apart: its screens are written as to any.
bool stdoutIsNullDevice() { return false; }

bool terminalTakesUtf8() { return true; }

std::string_view helpSwitch() { return "/?"; }

std::string_view manualName() { return "README.TXT"; }

bool consoleIsRegularFile(ConsoleStream stream) {
  const HANDLE h = ::GetStdHandle(stdHandleOf(stream));
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK;
}

void writeConsoleDirect(ConsoleStream stream, std::string_view bytes) {
  (void)writeStream(stdHandleOf(stream), bytes);
}

// Two handles of one pipe or console cannot be told from two of two
// places here: the streams keep one writer, and their order, as before.
bool consoleStreamsShareAPlace() { return true; }

// A console or a pipe tells no room here: the writer's pieces keep their
// size.
std::size_t consoleRoom(ConsoleStream) { return 0; }

std::size_t writeConsoleSome(ConsoleStream stream, const char* data, std::size_t n) {
  const HANDLE h = ::GetStdHandle(stdHandleOf(stream));
  // A process without the stream has nowhere to write: all of it is taken.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return n;
  if (isConsole(h)) {
    // A console is written in UTF-16: no character is cut in two.
    n = wholeCharacters(data, n);
    return writeStream(stdHandleOf(stream), std::string_view(data, n)) == ERROR_SUCCESS ? n : 0;
  }
  DWORD put = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
  return ::WriteFile(h, data, want, &put, nullptr) ? put : 0;
}

void writeStdoutOrFail(std::string_view bytes) {
  if (const DWORD error = writeStream(STD_OUTPUT_HANDLE, bytes)) {
    failWithError("write", "standard output", error);
  }
}

std::string readStdinUpTo(std::size_t limit) {
  std::string bytes;
  const HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - bytes.size()));
    DWORD got = 0;
    if (!::ReadFile(h, buffer, want, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      // The writer of a pipe has closed its end: the input is complete.
      if (error == ERROR_BROKEN_PIPE) break;
      failWithError("read", "standard input", error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

LocalTime SystemClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  LocalTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond > 59 ? 59 : local.wSecond;
  t.hundredths = local.wMilliseconds / 10;
  return t;
}

}  // namespace talvenor::platform
