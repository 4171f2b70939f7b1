#pragma once

// What the POSIX files of the platform layer share among themselves: the
// system calls each file operation goes through (the fault seam consulted
// first: a planned fault fails the call as the system would, with errno
// set), the helpers of names and links, and the kinds of file system. The
// rest of the program never calls these.

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/platform_internal.h"
#include "platform/test_seams.h"

namespace talvenor::platform {

// The directory part of a path ("." for a bare name) and its last name.
std::string directoryOf(const std::string& path);
std::string baseNameOf(const std::string& path);

// A failure the fault plan asks for: true, with errno set, as the system
// call would.
bool faultPlanned(FileOperation operation);

int systemOpen(const char* path, int flags, mode_t creationMode = 0666);
int systemMakeTemporary(char* pattern);
ssize_t systemRead(int fd, char* buffer, std::size_t n);
ssize_t systemWrite(int fd, const char* data, std::size_t n);
int systemSync(int fd);
int systemRename(const char* from, const char* to);
// The handle is released even when the close fails.
int systemClose(int fd);
int systemLock(int fd, int how = LOCK_EX);
int systemExamine(int fd, struct stat* st);
// The attributes of what stands at `path`, a symbolic link itself included.
int systemExamineName(const char* path, struct stat* st);
// The attributes of the link opened with O_PATH | O_NOFOLLOW as `fd`.
int systemExamineLink(int fd, struct stat* st);
int systemSyncDirectory(int fd);
int systemRemove(const char* path);
// A delete that a share refuses for a moment is tried again; -1 with errno
// set when it stays refused.
int removeWaitingForTheShare(const char* path);

// Whether this process, of account `self`, may give a file group `gid`.
bool mayGiveGroup(gid_t gid, uid_t self);
// What a file that is not regular is, for a stop line or a warning.
const char* kindOf(mode_t mode);

// Opens `path` with `flags` (O_NOFOLLOW among them), following symbolic
// links one checked step at a time when `followLinks`. -1 with errno set on
// failure; the name finally opened in `opened`.
int openThroughCheckedLinks(const std::string& path, int flags, bool followLinks,
                            std::string& opened);
// Where a replacement of `path` lands: through the symbolic links at it,
// each checked, to their final target, which need not exist yet; `found`
// says whether the target exists, and `st` then holds its attributes.
// Empty with errno set when a link or the target cannot be looked at.
std::string replacementTarget(std::string path, struct stat& st, bool& found);

// What a run needs to know of the file system a descriptor or a directory
// is on, from one table of the kinds Linux names by number (elsewhere, and
// for a kind not in it, nothing is known: a null name).
struct FileSystemKind {
  const char* name = nullptr;
  // Its files live on another machine (a network file system, or a FUSE
  // client that may be one): a lock there may be another machine's run's.
  bool onAnotherMachine = false;
  // Its modes are the client's picture, not the server's (FUSE, the SMB
  // client, 9p, the disks of other systems).
  bool modesOfItsOwn = false;
  // FUSE, which may pass on flock better than record locks.
  bool fuse = false;
};
// The kind of what `fd` is on; `known` is false where the system cannot
// say (the look failed).
FileSystemKind fileSystemKindOf(int fd, bool& known);
// The same of the file system a directory is on, and its number in hex as
// the name of a kind not in the table.
FileSystemKind fileSystemKindAt(const std::string& directory, std::string& name);

}  // namespace talvenor::platform
