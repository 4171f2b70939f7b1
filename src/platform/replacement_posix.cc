// Replacements on POSIX systems: a new file beside the target, given the
// old one's owner and bits, renamed over it, and the directory flushed once
// for the renames into it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/posix_internal.h"
#include "platform/replacement.h"
#include "platform/replacement_sweep.h"
#include "platform/run_failure.h"
#include "platform/test_seams.h"

namespace talvenor::platform {
namespace {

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

}  // namespace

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

void ReplacementFile::commit(Content content) {
  if (content == Content::kFlushed) file_.sync();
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

}  // namespace talvenor::platform
