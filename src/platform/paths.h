#pragma once

// Paths: how a failure names a file, names as the system holds them
// (letter case, UTF-16 on Windows), and the kind of file system a directory
// is on. One file per system implements it (paths_posix.cc,
// paths_windows.cc; paths_common.cc what they share). Which paths a run may
// trust is path_trust.h.

#include <filesystem>
#include <string>
#include <string_view>

namespace talvenor::platform {

// How a failure names `path`: a relative path with the directory it was
// looked up in ("count.dat in /bbs/lastcall"), so that a run started in the
// wrong directory says so; an absolute path as it is.
std::string pathAsLookedUp(const std::string& path);

// The kind of file system that holds `directory`, as the system names it
// ("ext2/ext3/ext4", "nfs", "fuse", "smb2"; on Windows "NTFS on a network
// drive"), or its number when the name is not known here; empty when the
// system cannot say.
std::string fileSystemType(const std::string& directory);

// The path of an existing file whose components match `path` without
// regard to ASCII letter case, an exact match preferred; empty when none.
std::string findPathIgnoringCase(const std::string& path);
// The path with each component spelled as the directory holds it, where the
// file system ignores letter case (Windows), so that a run names a file as
// the sysop sees it; elsewhere the path unchanged.
std::string pathAsStored(const std::string& path);
// True for a name that stays in the current directory: no path separator,
// no NUL byte.
bool isPlainFileName(std::string_view name);

// Path bytes as the operating system names the file. On POSIX systems the
// bytes are the name. Windows names files in UTF-16: there the bytes are
// read as UTF-8 when they form valid UTF-8 (a name typed on a modern
// system), and as code page 437 otherwise (a name made on the board, where
// every byte is a character).
std::filesystem::path nativePath(const std::string& path);

}  // namespace talvenor::platform
