// The run's lock on POSIX systems: a record lock of the open file where the
// system has one, kept to the board's accounts, and the lock file put anew
// where another account's lock holds it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/posix_internal.h"
#include "platform/process_lock.h"
#include "platform/replacement_sweep.h"
#include "platform/run_failure.h"
#include "platform/test_seams.h"

namespace talvenor::platform {
namespace {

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

}  // namespace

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

}  // namespace talvenor::platform
