#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console_writer.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/replacement_sweep.h"
#include "platform/run_failure.h"

namespace talvenor::platform {
namespace {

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
int systemOpen(const char* path, int flags, mode_t creationMode = 0666) {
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

// On a network share a rename over a file that a reader has open (a node
// showing the bulletin to its caller) is refused for as long as it is open:
// EBUSY or ETXTBSY, or from some servers EACCES or EEXIST. The last two mean
// that only while the target is there and the run may write it.
bool heldByAReader(int error, const std::string& target) {
  if (error == EBUSY || error == ETXTBSY) return true;
  if (error != EACCES && error != EEXIST) return false;
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// The reader closes in a moment; the rename is tried again for up to two
// seconds, as on Windows. False with errno set when it stays refused.
bool renameOverWaitingForReaders(const std::string& from, const std::string& to) {
  int error = 0;
  const bool renamed = retriedForTwoSeconds(
      [&] {
        if (systemRename(from.c_str(), to.c_str()) == 0) return true;
        error = errno;
        return false;
      },
      [&] { return heldByAReader(error, to); }, std::chrono::milliseconds(10));
  errno = error;
  return renamed;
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

int systemLock(int fd, int how = LOCK_EX) {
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

// A symbolic link is followed only when it belongs to the run's own
// account, to root, or to the owner of the directory it stands in. In a
// board directory that other accounts may write, a link one of them planted
// at count.dat or MORVELT.TMP would otherwise let a run read or replace any
// file the run may reach; a sysop's own links are followed as before.
void refuseForeignLink(const std::string& link, const struct stat& st) {
  if (st.st_uid == ::geteuid() || st.st_uid == 0) return;
  struct stat dir {};
  if (systemExamineName(directoryOf(link).c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
      st.st_uid == dir.st_uid) {
    return;
  }
  throw RunFailure("cannot open " + shownName(link) + ": it is a symbolic link of another account");
}

// One step through the symbolic link at `path`: the link itself is opened,
// its owner checked and its target read through that one descriptor, so
// that a link swapped in after the check is never the one followed. The next
// name to open, or `path` again when no link stands there any more; empty
// with errno set when the link cannot be looked at.
std::string nextAfterLink(const std::string& path) {
  const int link = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return {};
  struct LinkCloser {
    int fd;
    ~LinkCloser() { ::close(fd); }
  } closer{link};
  struct stat st {};
  if (systemExamineLink(link, &st) != 0) return {};
  if (!S_ISLNK(st.st_mode)) return path;
  refuseForeignLink(path, st);
  std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
  const ssize_t n = ::readlinkat(link, "", target.data(), target.size());
  if (n < 0) return {};
  std::string next(target.data(), static_cast<std::size_t>(n));
  if (next.empty()) {
    errno = ENOENT;
    return {};
  }
  if (next[0] != '/') next = directoryOf(path) + "/" + next;
  return next;
}

// How many links one name may lead through, as the system's own limit.
constexpr int kLinkHops = 40;

// Opens `path` with `flags` (O_NOFOLLOW among them), following symbolic
// links one at a time through nextAfterLink when `followLinks`. -1 with
// errno set on failure; the name finally opened in `opened`.
int openThroughCheckedLinks(const std::string& path, int flags, bool followLinks,
                            std::string& opened) {
  opened = path;
  for (int hops = 0; hops <= kLinkHops; ++hops) {
    const int fd = systemOpen(opened.c_str(), flags | O_NOFOLLOW);
    if (fd >= 0 || errno != ELOOP || !followLinks) return fd;
    std::string next = nextAfterLink(opened);
    if (next.empty()) return -1;
    opened = std::move(next);
  }
  errno = ELOOP;
  return -1;
}

// Where a replacement of `path` lands: through the symbolic links at it to
// their final target, which need not exist yet, each link checked as
// nextAfterLink does; `found` says whether the target exists, and `st` then
// holds its attributes. Empty with errno set when a link or the target
// cannot be looked at.
std::string replacementTarget(std::string path, struct stat& st, bool& found) {
  found = false;
  for (int hops = 0; hops <= kLinkHops; ++hops) {
    if (systemExamineName(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return {};
    }
    found = !S_ISLNK(st.st_mode);
    if (found) return path;
    std::string next = nextAfterLink(path);
    if (next.empty() || next == path) {
      if (next.empty()) return {};
      continue;
    }
    path = std::move(next);
  }
  errno = ELOOP;
  return {};
}

// The work files this run created (kCreateFresh), each with a descriptor
// of its own that stays open until the file is deleted: a work file is read
// back and copied through it, never through the name, which another
// account that may write the directory can make name another file.
std::map<std::string, int>& ownFiles() {
  static auto* files = new std::map<std::string, int>;
  return *files;
}

void forgetOwnFile(const std::string& path) {
  auto& files = ownFiles();
  if (const auto found = files.find(path); found != files.end()) {
    ::close(found->second);
    files.erase(found);
  }
}

void rememberOwnFile(const std::string& path, int fd) {
  forgetOwnFile(path);
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept >= 0) ownFiles()[path] = kept;
}

// A descriptor of its own on the work file the run wrote at `path`, read
// from its start; -1 when the run wrote none there (errno 0), or with errno
// set when none can be had.
int reopenOwnFile(const std::string& path) {
  const auto& files = ownFiles();
  const auto found = files.find(path);
  if (found == files.end()) {
    errno = 0;
    return -1;
  }
  if (faultPlanned(FileOperation::kOpen)) return -1;
  // A descriptor of its own, so that closing the reader keeps the run's.
  const int fd = ::fcntl(found->second, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The run lock. A record lock is what a network file system sends to its
// server, where flock stays on the client with some of them; the
// open-file-description kind keeps flock's rules (held by this open file,
// dropped with it, never given to a second open). A system without it
// keeps flock, as the build said when it was configured.
#ifdef TALVENOR_HAVE_OFD_LOCKS
// A FUSE file system may pass on flock as a lock of its own open file yet
// take every record lock in its one process, where they never conflict
// (bindfs does): there the run takes flock as well.
bool passesOnFlockBetter(int fd) {
  bool known = false;
  return fileSystemKindOf(fd, known).fuse;
}

int setRunRecordLock(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  return ::fcntl(fd, F_OFD_SETLK, &whole);
}
#endif

int systemRunLock(int fd) {
  if (faultPlanned(FileOperation::kLock)) return -1;
#ifdef TALVENOR_HAVE_OFD_LOCKS
  if (setRunRecordLock(fd, F_WRLCK) != 0) return -1;
  if (!passesOnFlockBetter(fd) || ::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  const int error = errno;
  // A file system that takes no flock has the record lock alone.
  if (error != EWOULDBLOCK && error != EINTR) return 0;
  setRunRecordLock(fd, F_UNLCK);
  errno = error;
  return -1;
#else
  return ::flock(fd, LOCK_EX | LOCK_NB);
#endif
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

// Whether the owner of `old`, the file a replacement takes the place of,
// may keep it: the run's own account, root, or the owner of `directory`
// (the sysop who made the board). A file that another account who may write
// the directory planted first is not theirs to keep: the history and the
// bulletin would land in a file they may read or change.
bool ownerMayKeep(const struct stat& old, const std::string& directory, uid_t self) {
  if (old.st_uid == self || old.st_uid == 0) return true;
  struct stat dir {};
  return systemExamineName(directory.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
         dir.st_uid == old.st_uid;
}

// Gives the new file `fd` the old file's owner and group, as far as this
// process may set them, then its permission bits (a change of owner can clear
// set-id bits, so the bits come last). False with errno set when a change
// that was allowed failed.
bool systemSetAttributes(int fd, const struct stat& old, uid_t self) {
  if (faultPlanned(FileOperation::kSetAttributes)) return false;
  struct stat now {};
  if (systemExamine(fd, &now) != 0) return false;
  const uid_t owner = self == 0 ? old.st_uid : now.st_uid;
  const gid_t group = mayGiveGroup(old.st_gid, self) ? old.st_gid : now.st_gid;
  if ((owner != now.st_uid || group != now.st_gid) && ::fchown(fd, owner, group) != 0) {
    return false;
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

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

bool equalsIgnoringAsciiCase(const char* a, const std::string& b) {
  return ::strcasecmp(a, b.c_str()) == 0;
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
    case Mode::kReadRegular:
      flags |= O_RDONLY | O_NONBLOCK;
      followLinks = true;
      break;
    case Mode::kReadOwn: flags |= O_RDONLY | O_NONBLOCK; break;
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
  } else if (mode == Mode::kReadOwn) {
    fd = reopenOwnFile(path);
    // The run's own descriptor was examined when the file was created, and
    // was never non-blocking: there is nothing more to check.
    if (fd >= 0) return File(fd, path);
    if (errno == 0) fd = systemOpen(path.c_str(), flags);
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
  if (mode == Mode::kCreateFresh) rememberOwnFile(path, fd);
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

void File::seek(std::uint64_t position) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) < 0)
    fail("seek in");
}

void File::truncate(std::uint64_t size) {
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0) fail("cut");
}

void File::sync() {
  if (systemSync(static_cast<int>(handle_)) != 0 && errno != EINVAL) fail("flush");
}

bool File::tryLockExclusive() {
  int how = LOCK_EX;
  for (;;) {
    if (systemLock(static_cast<int>(handle_), how) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    // The Linux NFS client takes flock as a record lock of the whole file,
    // and an exclusive one needs a descriptor open for writing: a file
    // opened to be read gets EBADF. A shared lock is what such a file can
    // have there; it still keeps out every writer (the run lock keeps runs
    // apart in any case).
    if (errno == EBADF && how == LOCK_EX &&
        (::fcntl(static_cast<int>(handle_), F_GETFL) & O_ACCMODE) == O_RDONLY) {
      how = LOCK_SH;
      continue;
    }
    if (errno != EINTR) fail("lock");
  }
}

bool File::tryLockForRun() {
  for (;;) {
    if (systemRunLock(static_cast<int>(handle_)) == 0) return true;
    // A record lock held elsewhere is EAGAIN or EACCES, flock's EWOULDBLOCK.
    if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES) return false;
    if (errno != EINTR) fail("lock");
  }
}

namespace {

// Who besides the board's account may open the run's lock file. The
// board's nodes share one group where the board directory is set-group-ID
// and its group is one of the run's (the usual way a directory is handed to
// a group: chmod 2770); there the group may open it too, elsewhere nobody.
struct LockFileRules {
  struct stat directory {};
  uid_t self = 0;
  bool groupShares = false;

  mode_t mode() const { return groupShares ? 0660 : 0600; }
  // The bits of `st` through which an account not the board's may open it.
  mode_t openToOthers(const struct stat& st) const {
    mode_t others = S_IROTH | S_IWOTH;
    if (!groupShares || st.st_gid != directory.st_gid) others |= S_IRGRP | S_IWGRP;
    return st.st_mode & others;
  }
  bool ownedByTheBoard(const struct stat& st) const {
    return st.st_uid == self || st.st_uid == 0 || st.st_uid == directory.st_uid;
  }
};

LockFileRules lockFileRules(const std::string& path) {
  LockFileRules rules;
  rules.self = ::geteuid();
  const std::string directory = directoryOf(path);
  if (systemExamineName(directory.c_str(), &rules.directory) != 0) {
    failWithErrno("examine", pathAsLookedUp(directory), errno);
  }
  rules.groupShares =
      (rules.directory.st_mode & S_ISGID) != 0 && mayGiveGroup(rules.directory.st_gid, rules.self);
  return rules;
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A lock file of the run's making: its bits whatever the umask, and, made
// by root in a directory of the board's account, that account's, so that
// the account's own runs may open it.
bool setUpNewLockFile(int fd, const LockFileRules& rules) {
  if (rules.self == 0 && rules.directory.st_uid != 0 &&
      ::fchown(fd, rules.directory.st_uid, static_cast<gid_t>(-1)) != 0) {
    return false;
  }
  return ::fchmod(fd, rules.mode()) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// While the lock file is being put in place of one that no run holds, this
// name stands beside it: a hard link to the new file, which its maker locks
// before giving it the name. Only the holder of that lock removes or renames
// it, so that one run at a time replaces the lock file.
std::string takerName(const std::string& path) {
  return directoryOf(path) + "/." + baseNameOf(path) + kReplacementMark + "new";
}

// A taker's name whose maker has ended (its file is not locked) goes.
void removeStaleTaker(const std::string& taker) {
  const int fd = systemOpen(taker.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  if (systemRunLock(fd) == 0 && systemExamine(fd, &opened) == 0 &&
      systemExamineName(taker.c_str(), &named) == 0 && sameFile(opened, named)) {
    (void)systemRemove(taker.c_str());
  }
  ::close(fd);
}

// A file system on another machine (NFS, SMB, 9p, or a FUSE client of
// one): the lock that holds its lock file may be a run's on that machine,
// which the probe below cannot tell from another account's. Over the
// kernel's SMB client a run on the other machine was taken for another
// account's lock, and the lock file put anew under it: runs went at once.
bool lockFileOnAnotherMachine(int fd) {
  bool known = false;
  const FileSystemKind kind = fileSystemKindOf(fd, known);
  return !known || kind.onAnotherMachine;
}

// Whether the lock that keeps `fd` from being locked may be a run's: runs
// take write locks only, and only the board's accounts may open its lock
// file for writing unless its bits let others. Where the system cannot say
// whose lock it is, it is taken for a run's; so is every lock of a file
// on another machine.
bool heldByARun(int fd, const struct stat& st, const LockFileRules& rules) {
  if (lockFileOnAnotherMachine(fd)) return true;
#ifdef TALVENOR_HAVE_OFD_LOCKS
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;
  if (probe.l_type == F_RDLCK) return false;
  if (probe.l_type == F_WRLCK) {
    return rules.ownedByTheBoard(st) && (rules.openToOthers(st) & (S_IWGRP | S_IWOTH)) == 0;
  }
  // Free again, or held by a kind of lock the probe does not see.
  return true;
#else
  (void)fd;
  (void)st;
  (void)rules;
  return true;
#endif
}

// A lock taken on the file at `path` counts once the name still names it
// and no replacement of it is under way.
bool lockStillNamed(const std::string& path, const struct stat& locked) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !sameFile(named, locked)) return false;
  const std::string taker = takerName(path);
  if (systemExamineName(taker.c_str(), &named) == 0) {
    removeStaleTaker(taker);
    return false;
  }
  if (errno != ENOENT) failWithErrno("examine", pathAsLookedUp(taker), errno);
  return true;
}

// Puts a new lock file, locked by this run, in place of `old` (opened as
// `oldFd`), which no run holds: the new file's descriptor, or -1 when
// another run is at it or the name changed meanwhile (the caller tries
// again).
int replaceLockFile(const std::string& path, int oldFd, const struct stat& old,
                    const LockFileRules& rules) {
  std::string pattern = directoryOf(path) + "/." + baseNameOf(path) + kReplacementMark + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = systemMakeTemporary(name.data());
  if (fd < 0) failWithErrno("create a file beside", shownName(path), errno);
  const std::string fresh = name.data();
  const auto giveUp = [&fd, &fresh] {
    (void)systemRemove(fresh.c_str());
    ::close(fd);
    return -1;
  };
  if (!setUpNewLockFile(fd, rules)) {
    const int error = errno;
    giveUp();
    failWithErrno("set up a new", shownName(path), error);
  }
  if (systemRunLock(fd) != 0) return giveUp();
  removeStaleReplacements(path, fresh);
  const std::string taker = takerName(path);
  if (::link(fresh.c_str(), taker.c_str()) != 0) {
    if (errno == EEXIST) removeStaleTaker(taker);
    return giveUp();
  }
  (void)systemRemove(fresh.c_str());
  struct stat named {};
  const bool stillTheOld = systemExamineName(path.c_str(), &named) == 0 && sameFile(named, old) &&
                           (!rules.ownedByTheBoard(old) || !heldByARun(oldFd, old, rules));
  if (stillTheOld && systemRename(taker.c_str(), path.c_str()) == 0) return fd;
  (void)systemRemove(taker.c_str());
  ::close(fd);
  return -1;
}

}  // namespace

std::optional<ProcessLock> ProcessLock::tryTake(const std::string& path, const WarningSink& warn,
                                                bool& warned) {
  const LockFileRules rules = lockFileRules(path);
  const auto tell = [&](const std::string& what) {
    if (warn && !warned) warn(what);
    warned = true;
  };
  // Created at the name itself with its bits, so that no other account
  // ever had a moment to open it; an existing one is opened as the sysop
  // may have set it up (through a link of the board's).
  File file;
  const int created = systemOpen(
      path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (created >= 0) {
    file = File(created, path);
    if (!setUpNewLockFile(created, rules)) file.fail("set up");
  } else if (errno == EEXIST) {
    file = File::open(path, File::Mode::kReadWriteCreate);
  } else if (errno == ENOENT) {
    failMissing(path, std::strerror(errno));
  } else {
    failWithErrno("open", pathAsLookedUp(path), errno);
  }
  const int fd = static_cast<int>(file.handle_);
  struct stat st {};
  if (systemExamine(fd, &st) != 0) file.fail("examine");
  const std::string shown = pathAsLookedUp(path);
  bool replace = false;
  if (!rules.ownedByTheBoard(st)) {
    tell(shown + " belongs to another account (uid " + std::to_string(st.st_uid) +
         "); the run put a new one in its place");
    replace = true;
  } else if (const mode_t open = rules.openToOthers(st); open != 0) {
    const std::string could = shown + " could be " +
                              ((open & (S_IWGRP | S_IWOTH)) != 0 ? "written" : "read") +
                              " by other accounts (mode " + modeText(st.st_mode) + ")";
    struct stat named {};
    const bool atTheName = systemExamineName(path.c_str(), &named) == 0 && sameFile(named, st);
    // A lock file the sysop keeps elsewhere, through a link, is theirs to
    // mend. A file system that keeps no bits of its own (a share that
    // shows every file as 0777) is left to the share's own rules. Whoever
    // opened the file before keeps what the old bits gave them: `st` stays
    // as found.
    struct stat now {};
    if (!atTheName) {
      tell(could + ", whose lock would hold off every run; make it mode " + modeText(rules.mode()));
    } else if (::fchmod(fd, (st.st_mode & 07777 & ~open) | (rules.mode() & 0600)) == 0 &&
               systemExamine(fd, &now) == 0 && rules.openToOthers(now) == 0) {
      tell(could + "; it is now mode " + modeText(now.st_mode));
    }
  }
  if (!replace && file.tryLockForRun()) {
    if (lockStillNamed(path, st)) return ProcessLock(std::move(file));
    return std::nullopt;
  }
  if (!replace && heldByARun(fd, st, rules)) return std::nullopt;
  tell(shown +
       " is locked by a process that is no run (a lock taken through a read-only open, "
       "or by an account that is not the board's); the run put a new one in its place");
  const int fresh = replaceLockFile(path, fd, st, rules);
  if (fresh < 0) return std::nullopt;
  return ProcessLock(File(fresh, path));
}

// As a run would find it: a lock file that is not the board's a run puts
// a new one in place of, and a lock no run could hold (a read lock, or one
// taken where others may write the file) it does not wait for.
bool File::runLockHeldElsewhere() {
  const int fd = static_cast<int>(handle_);
  struct stat st {};
  if (systemExamine(fd, &st) != 0) fail("examine");
  const LockFileRules rules = lockFileRules(path_);
  if (!rules.ownedByTheBoard(st)) return false;
#ifdef TALVENOR_HAVE_OFD_LOCKS
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) fail("examine the lock of");
  if (probe.l_type != F_UNLCK) return heldByARun(fd, st, rules);
  // Where a run takes flock as well, a run that holds only that is seen
  // by the test below.
  if (!passesOnFlockBetter(fd)) return false;
#endif
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      ::flock(fd, LOCK_UN);
      return false;
    }
    if (errno == EWOULDBLOCK) return true;
    if (errno != EINTR) fail("lock");
  }
}

void File::close() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (systemClose(fd) != 0 && errno != EINTR) fail("close");
}

ReplacementFile::ReplacementFile(const std::string& target) {
  // Only a regular file is replaced: a rename over a device or a FIFO would
  // put a plain file where the sysop has something else. An old file whose
  // attributes cannot be read is not taken for a missing one: its owner and
  // bits would be lost.
  struct stat old {};
  bool replacing = false;
  target_ = replacementTarget(target, old, replacing);
  if (target_.empty()) failWithErrno("replace", shownName(target), errno);
  if (replacing && !S_ISREG(old.st_mode)) {
    failNotRegular("replace", target_, kindOf(old.st_mode));
  }
  // The run's account, asked once for all the checks below.
  const uid_t self = ::geteuid();
  if (replacing && !ownerMayKeep(old, directoryOf(target_), self)) replacing = false;
  if (!replacing) {
    // A new file gets the bits a plain copy would give it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    old.st_mode = 0666 & ~mask;
    old.st_uid = self;
    old.st_gid = ::getegid();
  }
  std::string pattern =
      directoryOf(target_) + "/." + baseNameOf(target_) + kReplacementMark + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = systemMakeTemporary(name.data());
  if (fd < 0) failWithErrno("create a file beside", shownName(target_), errno);
  tempPath_ = name.data();
  file_ = File(fd, tempPath_);
  // Publishing with other bits or another owner than the old file's would
  // hand it to other readers; such a replacement is given up.
  if (!systemSetAttributes(fd, old, self)) {
    const int error = errno;
    file_ = File();
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    throw RunFailure("cannot give the new " + shownName(target_) +
                     " the old one's owner and permissions: " + std::strerror(error));
  }
  removeStaleReplacements(target_, tempPath_);
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !tempPath_.empty()) {
    file_ = File();
    ::unlink(tempPath_.c_str());
  }
}

namespace {

// The directories whose renames wait for one flush, while flushes are held,
// each with the first file renamed into it, which a failure names.
struct HeldFlush {
  std::string directory;
  std::string target;
};
int flushHolders = 0;
std::vector<HeldFlush> heldDirectories;

// Makes the renames into a directory durable. File systems that flush no
// directory say EINVAL; any other failure is told: the new file is in
// place, but may not be on disk yet.
void flushDirectory(const std::string& directory, const std::string& target) {
  const int dir = systemOpen(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = dir < 0 ? errno : 0;
  if (dir >= 0) {
    if (systemSyncDirectory(dir) != 0 && errno != EINVAL) error = errno;
    ::close(dir);
  }
  if (error != 0) {
    throw ReplacementNotFlushed("cannot flush the directory of " + shownName(target) +
                                " after replacing it: " + std::strerror(error));
  }
}

// After a rename: the directory flush that makes it durable, now or held.
void flushDirectoryOf(const std::string& target) {
  std::string directory = directoryOf(target);
  if (flushHolders == 0) {
    flushDirectory(directory, target);
    return;
  }
  const bool alreadyHeld =
      std::any_of(heldDirectories.begin(), heldDirectories.end(),
                  [&directory](const HeldFlush& held) { return held.directory == directory; });
  if (!alreadyHeld) heldDirectories.push_back({std::move(directory), target});
}

}  // namespace

void ReplacementFile::commit() {
  file_.sync();
  file_.close();
  if (!renameOverWaitingForReaders(tempPath_, target_)) {
    failWithErrno("replace", shownName(target_), errno);
  }
  committed_ = true;
  flushDirectoryOf(target_);
}

DirectoryFlushes::DirectoryFlushes() {
  ++flushHolders;
  holdSweepListings();
}

DirectoryFlushes::~DirectoryFlushes() {
  releaseSweepListings();
  // Only a stopped run ends with renames still held: they are flushed as
  // well as they can be, and the stop is what it tells.
  if (--flushHolders == 0) {
    try {
      flushHeld();
    } catch (const ReplacementNotFlushed&) {
    }
  }
}

void DirectoryFlushes::flushHeld() {
  std::vector<HeldFlush> held;
  held.swap(heldDirectories);
  for (const HeldFlush& flush : held) flushDirectory(flush.directory, flush.target);
}

namespace {

// The magic numbers of linux/magic.h, for the file systems a board's
// directory is likely to be on, with what a run needs to know of each.
struct KnownFileSystem {
  unsigned long magic;
  FileSystemKind kind;
};
constexpr bool kRemote = true;
constexpr bool kOwnModes = true;
constexpr KnownFileSystem kKnownFileSystems[] = {
    {0xEF53, {"ext2/ext3/ext4"}},
    {0x58465342, {"xfs"}},
    {0x9123683E, {"btrfs"}},
    {0x01021994, {"tmpfs"}},
    {0x794C7630, {"overlay"}},
    {0x2FC12FC1, {"zfs"}},
    {0x6969, {"nfs", kRemote}},
    {0x65735546, {"fuse", kRemote, kOwnModes, true}},
    {0xFF534D42, {"cifs", kRemote, kOwnModes}},
    {0xFE534D42, {"smb2", kRemote, kOwnModes}},
    {0x517B, {"smb", kRemote, kOwnModes}},
    {0x4D44, {"vfat", false, kOwnModes}},
    {0x5346544E, {"ntfs", false, kOwnModes}},
    {0x7366746E, {"ntfs3", false, kOwnModes}},
    {0x2011BAB0, {"exfat", false, kOwnModes}},
    {0x01161970, {"gfs2"}},
    {0x0BD00BD0, {"lustre", kRemote}},
    {0x73757245, {"coda", kRemote}},
    {0x6B414653, {"afs", kRemote}},
    {0x00C36400, {"ceph", kRemote}},
    {0x47504653, {"gpfs"}},
    {0x65735543, {"fusectl"}},
    {0x858458F6, {"ramfs"}},
    {0x01021997, {"9p", kRemote, kOwnModes}},
};

FileSystemKind kindOfMagic(unsigned long magic) {
  for (const KnownFileSystem& known : kKnownFileSystems) {
    if (known.magic == (magic & 0xFFFFFFFFUL)) return known.kind;
  }
  return {};
}

}  // namespace

FileSystemKind fileSystemKindOf(int fd, bool& known) {
  known = false;
#ifdef __linux__
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return {};
  known = true;
  return kindOfMagic(static_cast<unsigned long>(fs.f_type));
#else
  (void)fd;
  return {};
#endif
}

FileSystemKind fileSystemKindAt(const std::string& directory, std::string& name) {
  name.clear();
#ifdef __linux__
  struct statfs fs {};
  if (::statfs(directory.c_str(), &fs) != 0) return {};
  const auto magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
  const FileSystemKind kind = kindOfMagic(magic);
  if (kind.name != nullptr) {
    name = kind.name;
  } else {
    char number[32];
    std::snprintf(number, sizeof number, "type 0x%lx", magic);
    name = number;
  }
  return kind;
#else
  // Only Linux names its file systems by these numbers.
  (void)directory;
  return {};
#endif
}

std::string fileSystemType(const std::string& directory) {
  std::string name;
  fileSystemKindAt(directory, name);
  return name;
}

void clearForNewFile(const std::string& path) {
  forgetOwnFile(path);
  checkOpenableName(path);
  removeLeftover(path);
}

void removeFile(const std::string& path) {
  forgetOwnFile(path);
  if (removeWaitingForTheShare(path.c_str()) != 0) failWithErrno("delete", shownName(path), errno);
}

std::string findPathIgnoringCase(const std::string& path) {
  if (path.empty()) return {};
  std::string resolved;
  std::size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? path.size() + 1 : slash + 1;
    if (part.empty() || part == "." || part == "..") {
      if (!part.empty()) resolved += part + "/";
      continue;
    }
    const std::string directory = resolved.empty() ? "." : resolved;
    struct stat st {};
    std::string chosen;
    if (::lstat((resolved + part).c_str(), &st) == 0) {
      chosen = part;
    } else {
      DIR* dir = ::opendir(directory.c_str());
      if (dir == nullptr) return {};
      while (const dirent* entry = ::readdir(dir)) {
        if (equalsIgnoringAsciiCase(entry->d_name, part) &&
            (chosen.empty() || std::strcmp(entry->d_name, chosen.c_str()) < 0)) {
          chosen = entry->d_name;
        }
      }
      ::closedir(dir);
      if (chosen.empty()) return {};
    }
    resolved += chosen;
    if (start <= path.size()) resolved += "/";
  }
  return fileExists(resolved) ? resolved : std::string();
}

std::string pathAsStored(const std::string& path) { return path; }

bool isPlainFileName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::filesystem::path nativePath(const std::string& path) { return path; }

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

namespace {

void openClosedStandardStreams() {
  // A standard stream the process was started without would otherwise be
  // the first file it opens (MORVELT.LCK as descriptor 1, taking the
  // screens): each is the null device instead, opened before any other.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

void prepareProcess() {
  openClosedStandardStreams();
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit (ulimit -f) the write then fails with EFBIG and
  // the run stops with a line, its replacements removed.
  ::signal(SIGXFSZ, SIG_IGN);
  // A run in a background job of a terminal (`stty tostop`) would be
  // stopped by its first screen while it holds the run lock; ignored, the
  // write goes through, and a terminal that refuses it is a console that
  // takes no bytes.
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stdoutIsNullDevice() {
  struct stat out {};
  struct stat null {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode) &&
         ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && out.st_rdev == null.st_rdev;
}

bool terminalTakesUtf8() { return false; }

std::string_view helpSwitch() { return {}; }

std::string_view manualName() { return "talvenor(1)"; }

namespace {
// Writes all of `bytes`; 0, or the errno of the write that failed.
int writeStream(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}
}  // namespace

// A regular file always takes bytes (or fails): written directly, as
// before.
bool consoleIsRegularFile(ConsoleStream stream) {
  struct stat st {};
  return ::fstat(static_cast<int>(stream), &st) == 0 && S_ISREG(st.st_mode);
}

void writeConsoleDirect(ConsoleStream stream, std::string_view bytes) {
  (void)writeStream(static_cast<int>(stream), bytes);
}

bool consoleStreamsShareAPlace() {
  struct stat out {};
  struct stat err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return true;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}

std::size_t consoleRoom(ConsoleStream stream) {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
  const int fd = static_cast<int>(stream);
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  int queued = 0;
  if (capacity <= 0 || ::ioctl(fd, FIONREAD, &queued) != 0 || queued < 0) return 0;
  // The pipe keeps its bytes in pages, one of them maybe only begun:
  // counted whole, and one page more, the room is never overstated.
  constexpr int kPage = 4096;
  const int used = (queued + kPage - 1) / kPage * kPage + kPage;
  return capacity > used ? static_cast<std::size_t>(capacity - used) : 0;
#else
  (void)stream;
  return 0;
#endif
}

std::size_t writeConsoleSome(ConsoleStream stream, const char* data, std::size_t n) {
  for (;;) {
    const ssize_t put = ::write(static_cast<int>(stream), data, n);
    if (put < 0 && errno == EINTR) continue;
    return put > 0 ? static_cast<std::size_t>(put) : 0;
  }
}

void writeStdoutOrFail(std::string_view bytes) {
  if (const int error = writeStream(STDOUT_FILENO, bytes)) {
    failWithErrno("write", "standard output", error);
  }
}

std::string readStdinUpTo(std::size_t limit) {
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= limit) {
    const std::size_t left = limit + 1 - bytes.size();
    const std::size_t want = left < sizeof buffer ? left : sizeof buffer;
    const ssize_t got = ::read(STDIN_FILENO, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failWithErrno("read", "standard input", errno);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

LocalTime SystemClock::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

}  // namespace talvenor::platform
