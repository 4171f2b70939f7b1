// Paths and links on POSIX systems: symbolic links followed one checked
// step at a time, names looked up without regard to letter case, and the
// kinds of file system a board may be on.

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/posix_internal.h"
#include "platform/run_failure.h"

namespace talvenor::platform {
namespace {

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

bool equalsIgnoringAsciiCase(const char* a, const std::string& b) {
  return ::strcasecmp(a, b.c_str()) == 0;
}

}  // namespace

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

}  // namespace talvenor::platform
