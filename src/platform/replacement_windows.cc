// Replacements on Windows: a new file beside the target, given the old
// one's attributes, moved over it with its write-through flag.

#include <cerrno>
#include <chrono>
#include <random>
#include <string>

#include "platform/file.h"
#include "platform/platform_internal.h"
#include "platform/replacement.h"
#include "platform/replacement_sweep.h"
#include "platform/run_failure.h"
#include "platform/test_seams.h"
#include "platform/windows_internal.h"

namespace talvenor::platform {
namespace {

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

}  // namespace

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

void ReplacementFile::commit(Content content) {
  if (content == Content::kFlushed) file_.sync();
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

// A move here is made with its write-through flag: no directory flush.
DirectoryFlushes::DirectoryFlushes() = default;
DirectoryFlushes::~DirectoryFlushes() = default;
void DirectoryFlushes::flushHeld() {}

}  // namespace talvenor::platform
