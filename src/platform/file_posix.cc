// Files on POSIX systems: opened once by name and checked as opened, read,
// written, flushed and deleted, and the run's own work files kept by
// descriptor.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/platform_internal.h"
#include "platform/posix_internal.h"
#include "platform/run_failure.h"
#include "platform/test_seams.h"

namespace talvenor::platform {
namespace {

// Removes what stands where a fresh file is to be created. unlink never
// follows a symbolic link: a planted one goes, its target stays.
void removeLeftover(const std::string& path) {
  struct stat st {};
  if (systemExamineName(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    failWithErrno("examine", pathAsLookedUp(path), errno);
  }
  if (S_ISDIR(st.st_mode)) failWithErrno("open", shownName(path), EISDIR);
  if (removeWaitingForTheShare(path.c_str()) != 0 && errno != ENOENT) {
    failWithErrno("remove the leftover", shownName(path), errno);
  }
}

// A file another account made in a directory that others may create names
// in (a sticky one): it may have been put there after the run looked at the
// name, so what was opened is checked again. Elsewhere the directory's
// rules keep such files out.
void refusePlantedFile(const std::string& opened, const struct stat& st) {
  if (st.st_uid == ::geteuid() || st.st_uid == 0) return;
  struct stat dir {};
  if (systemExamineName(directoryOf(opened).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return;
  if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & (S_IWOTH | S_IWGRP)) == 0) return;
  throw RunFailure("cannot open " + shownName(opened) + ": it is owned by uid " +
                   std::to_string(st.st_uid) +
                   ", neither the run's account nor root, in a directory others may write");
}

}  // namespace

File File::open(const std::string& path, Mode mode) {
  // Reading opens non-blocking: a FIFO without a writer would wait, and so
  // it opens at once and is refused below. Nothing opens through a link
  // unchecked: O_NOFOLLOW makes every link an ELOOP, which is then followed
  // link by link where the mode allows.
  int flags = O_CLOEXEC | O_NOFOLLOW;
  bool followLinks = false;
  switch (mode) {
    case Mode::kRead:
    case Mode::kReadInput:
      flags |= O_RDONLY | O_NONBLOCK;
      followLinks = true;
      break;
    case Mode::kCreateFresh: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    // Created only at the name itself: through a link (the sysop's own,
    // see kRead) only an existing file is opened.
    case Mode::kReadWriteCreate:
      flags |= O_RDWR | O_CREAT | O_NONBLOCK;
      followLinks = true;
      break;
  }
  checkOpenableName(path);
  int fd = -1;
  std::string opened = path;
  if (mode == Mode::kCreateFresh) {
    // The exclusive creation comes first: only a name already taken is
    // looked at and cleared. A leftover planted again between the removal
    // and the creation is removed again; one that keeps coming back fails.
    fd = systemOpen(path.c_str(), flags);
    for (int tries = 0; tries < 3 && fd < 0 && errno == EEXIST; ++tries) {
      removeLeftover(path);
      fd = systemOpen(path.c_str(), flags);
    }
  } else if (mode == Mode::kReadWriteCreate) {
    fd = systemOpen(path.c_str(), flags);
    if (fd < 0 && errno == ELOOP) {
      fd = openThroughCheckedLinks(path, flags & ~O_CREAT, followLinks, opened);
    }
  } else {
    fd = openThroughCheckedLinks(path, flags, followLinks, opened);
  }
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      failMissing(path, std::strerror(error));
    }
    if (error == ELOOP && !followLinks) {
      failLinkNotFollowed(path);
    }
    failWithErrno("open", pathAsLookedUp(path), error);
  }
  File file(fd, path);
  // What was opened, not the name: a directory opens for reading here, and
  // a name looked at before the opening may have named another file.
  struct stat st {};
  if (systemExamine(fd, &st) != 0) failWithErrno("examine", pathAsLookedUp(path), errno);
  if (S_ISDIR(st.st_mode)) failWithErrno("open", pathAsLookedUp(path), EISDIR);
  if (!S_ISREG(st.st_mode)) {
    failNotRegular("open", path, kindOf(st.st_mode));
  }
  if (mode == Mode::kRead) refusePlantedFile(opened, st);
  // The status flags are the ones just opened with: clearing O_NONBLOCK
  // needs no look at them first.
  if ((flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

void closeHandleQuietly(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

void File::fail(const char* operation) const { failWithErrno(operation, shownName(path_), errno); }

std::size_t File::read(char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = systemRead(static_cast<int>(handle_), buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail("read");
  }
}

void File::writeAll(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t put = systemWrite(static_cast<int>(handle_), data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    if (put == 0) {
      errno = ENOSPC;
      fail("write");
    }
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

std::uint64_t File::size() {
  struct stat st {};
  if (systemExamine(static_cast<int>(handle_), &st) != 0) fail("examine");
  return static_cast<std::uint64_t>(st.st_size);
}

std::chrono::system_clock::time_point File::modified() {
  struct stat st {};
  if (systemExamine(static_cast<int>(handle_), &st) != 0) fail("examine");
  const auto since =
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

void File::seek(std::uint64_t position) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) < 0)
    fail("seek in");
}

void File::sync() {
  if (systemSync(static_cast<int>(handle_)) != 0 && errno != EINVAL) fail("flush");
}

bool File::tryLockExclusive() {
  const int fd = static_cast<int>(handle_);
  int how = LOCK_EX;
  const auto attempt = [&] {
    for (;;) {
      if (systemLock(fd, how) == 0) return true;
      // The Linux SMB client tells a lock another holds as EACCES.
      if (errno == EWOULDBLOCK || errno == EACCES) return false;
      // The Linux NFS client takes flock as a record lock of the whole file,
      // and an exclusive one needs a descriptor open for writing: a file
      // opened to be read gets EBADF. A shared lock is what such a file can
      // have there; it still keeps out every writer (the run lock keeps runs
      // apart in any case).
      if (errno == EBADF && how == LOCK_EX && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        how = LOCK_SH;
        continue;
      }
      if (errno != EINTR) fail("lock");
    }
  };
  if (attempt()) return true;
  // On a share, the run that held the file before this one, on another
  // machine and done under the run lock, may not have let it go at the
  // server yet: its client finishes a close after returning (seen over the
  // kernel's SMB client). A moment more is given there; here a holder is
  // one.
  bool known = false;
  if (!fileSystemKindOf(fd, known).onAnotherMachine) return false;
  return retriedForTwoSeconds(
      attempt, [] { return true; }, std::chrono::milliseconds(10));
}

void File::close() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (systemClose(fd) != 0 && errno != EINTR) fail("close");
}

void clearForNewFile(const std::string& path) {
  checkOpenableName(path);
  removeLeftover(path);
}

void removeFile(const std::string& path) {
  if (removeWaitingForTheShare(path.c_str()) != 0) failWithErrno("delete", shownName(path), errno);
}

}  // namespace talvenor::platform
