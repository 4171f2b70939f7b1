// The system calls of the POSIX files of the platform layer, each through
// the fault seam first, and the helpers those files share.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_internal.h"
#include "platform/test_seams.h"

namespace talvenor::platform {

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A failure the fault plan asks for: errno set, as the system call would.
bool faultPlanned(FileOperation operation) {
  if (const int error = plannedFault(operation)) {
    errno = error;
    return true;
  }
  return false;
}

// Every file operation goes through the fault seam first: a planned fault
// fails it as the system would, with errno set.
int systemOpen(const char* path, int flags, mode_t creationMode) {
  if (faultPlanned(FileOperation::kOpen)) return -1;
  int fd;
  do {
    fd = ::open(path, flags, creationMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int systemMakeTemporary(char* pattern) {
  if (faultPlanned(FileOperation::kOpen)) return -1;
  return ::mkostemp(pattern, O_CLOEXEC);
}

ssize_t systemRead(int fd, char* buffer, std::size_t n) {
  if (faultPlanned(FileOperation::kRead)) return -1;
  return ::read(fd, buffer, n);
}

ssize_t systemWrite(int fd, const char* data, std::size_t n) {
  if (faultPlanned(FileOperation::kWrite)) return -1;
  return ::write(fd, data, n);
}

int systemSync(int fd) {
  if (faultPlanned(FileOperation::kSync)) return -1;
  return ::fsync(fd);
}

int systemRename(const char* from, const char* to) {
  if (faultPlanned(FileOperation::kRename)) return -1;
  return ::rename(from, to);
}

// The handle is released even when the close fails.
int systemClose(int fd) {
  const int error = plannedFault(FileOperation::kClose);
  const int result = ::close(fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return result;
}

int systemLock(int fd, int how) {
  if (faultPlanned(FileOperation::kLock)) return -1;
  return ::flock(fd, how | LOCK_NB);
}

int systemExamine(int fd, struct stat* st) {
  if (faultPlanned(FileOperation::kExamine)) return -1;
  return ::fstat(fd, st);
}

// The attributes of what stands at `path`, a symbolic link itself included.
int systemExamineName(const char* path, struct stat* st) {
  if (faultPlanned(FileOperation::kExamine)) return -1;
  return ::lstat(path, st);
}

// The attributes of the link opened with O_PATH | O_NOFOLLOW as `fd`.
int systemExamineLink(int fd, struct stat* st) {
  if (faultPlanned(FileOperation::kExamine)) return -1;
  return ::fstatat(fd, "", st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
}

int systemSyncDirectory(int fd) {
  if (faultPlanned(FileOperation::kSyncDirectory)) return -1;
  return ::fsync(fd);
}

int systemRemove(const char* path) {
  if (faultPlanned(FileOperation::kRemove)) return -1;
  return ::unlink(path);
}

// Through an SMB client a file the run has just closed may not be deleted
// for a moment: the client finishes the close after it has returned, and
// the server refuses the delete meanwhile (EBUSY; seen to clear within a
// few milliseconds). The delete is tried again for up to two seconds, as a
// rename is; -1 with errno set when it stays refused.
int removeWaitingForTheShare(const char* path) {
  int error = 0;
  const bool removed = retriedForTwoSeconds(
      [&] {
        if (systemRemove(path) == 0) return true;
        error = errno;
        return false;
      },
      [&] { return error == EBUSY || error == ETXTBSY; }, std::chrono::milliseconds(5));
  errno = error;
  return removed ? 0 : -1;
}

// Whether this process, of account `self`, may give a file group `gid`: the
// superuser may give any, another account one of its own groups.
bool mayGiveGroup(gid_t gid, uid_t self) {
  if (self == 0 || ::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

// What a file that is not regular is, for a stop line or a warning.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "no regular file";
}

}  // namespace talvenor::platform
