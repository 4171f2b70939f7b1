#pragma once

// Which files and directories a run may trust: only what the run's own
// account or root wrote. Every path is walked one name at a time from where
// it starts (the root for an absolute path, the current directory for a
// relative one), each directory opened without following a link and checked
// as opened; a directory link is followed only when it belongs to the run's
// account or root, and its target is walked by the same rules.
//
// A directory is trusted when its owner is the run's account or root and no
// other account may write it: group write only where the group is the run's
// own and holds no other account. A directory that others may write but
// whose sticky bit keeps them from each other's files is trusted on the way
// to a name of the run's own account or root. A file is trusted by the same
// owner and write rules, without the sticky exception.

#include <optional>
#include <string>

#include "platform/run_failure.h"

namespace talvenor::platform {

// What of a path the rules look at.
enum class TrustedPart {
  // The file, when it exists, and every directory on its way (a file the
  // run reads its instructions or its counts from).
  kFileAndDirectories,
  // Every directory on the way only: the file is another program's (the
  // caller log) or is replaced whole (the bulletin), and a link at its name
  // is left to the opening, which follows only the sysop's own.
  kDirectories,
};

// A path the rules refuse. The line names the path and what is at fault:
// "cannot use PATH: DIR can be written by other accounts (mode 0777)".
class UntrustedPath : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// Throws UntrustedPath when `path` breaks the rules, RunFailure when a
// directory on its way cannot be examined. A directory or file that does
// not exist is left to the opening, which says so.
void requireTrustedPath(const std::string& path, TrustedPart part);

// The same rules for a check that goes on after a fault (talvenor --check,
// a publication that is left out): the UntrustedPath's line, or nothing when
// the rules allow `path`. A directory that cannot be examined still throws.
std::optional<std::string> untrustedReason(const std::string& path, TrustedPart part);

// For a board on a share whose file system shows modes that are not the
// server's (a FUSE or SMB mount showing every directory 0777): from now on
// the mode bits of files and directories on such a file system are not
// checked. Owners and links are, and every directory on a local file system
// keeps every rule. Set only where the sysop asks for it.
void trustShareModes();

// A run of the superuser in `directory` owned by another account acts for
// that account: the process takes that account's user, group and groups
// for good, before it opens anything, so that every file it creates is the
// account's and every rule above is the account's. Nothing happens when the
// process is not the superuser or root owns the directory. Returns the
// account's name when it changed. Throws RunFailure when the owner names no
// account here or the change fails.
std::optional<std::string> actForDirectoryOwner(const std::string& directory);

}  // namespace talvenor::platform
