// The trust rules of path_trust.h on POSIX systems: each path walked one
// name at a time through directory descriptors, so that what is checked is
// what the next name is looked up in.
//
// Once every directory on a path is trusted, no other account can change
// what its names lead to: only the run's account and root may write those
// directories (or, in a sticky one, move the run's names), and only they may
// change the directories' owners and bits. The openings that follow may
// then go by the name.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/path_trust.h"
#include "platform/paths.h"
#include "platform/posix_internal.h"

namespace talvenor::platform {
namespace {

bool shareModesTrusted = false;

// How many links one path may lead through, as the system's own limit.
constexpr int kLinkHops = 40;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int openDirectoryAt(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether group `gid` may hold an account other than the run's: any group
// but root's, except the run's own group when no other account is a member
// of it or has it as its first group (a group of the account's own, as many
// systems give every account). Asked once per group.
bool groupHoldsOthers(gid_t gid) {
  if (gid == 0) return false;
  if (gid != ::getegid()) return true;
  static std::map<gid_t, bool> known;
  if (const auto found = known.find(gid); found != known.end()) return found->second;
  const uid_t self = ::geteuid();
  const passwd* own = ::getpwuid(self);
  const std::string ownName = own == nullptr ? std::string() : own->pw_name;
  bool others = own == nullptr;
  if (const group* entry = ::getgrgid(gid); entry == nullptr) {
    others = true;
  } else {
    for (char** member = entry->gr_mem; *member != nullptr; ++member) {
      if (ownName != *member) others = true;
    }
  }
  ::setpwent();
  while (const passwd* account = ::getpwent()) {
    if (account->pw_gid == gid && account->pw_uid != self) others = true;
  }
  ::endpwent();
  known[gid] = others;
  return others;
}

// A file system whose modes are the client's picture, not the server's:
// FUSE (smbnetfs, sshfs), the SMB client, 9p, and the disks of other systems.
bool showsModesOfItsOwn(int fd) {
  bool known = false;
  return fileSystemKindOf(fd, known).modesOfItsOwn;
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string ownerFault(const struct stat& st) {
  return "is owned by uid " + std::to_string(st.st_uid) + ", neither the run's account nor root";
}

// What is wrong with trusting the file or directory `fd` with attributes
// `st`; empty when nothing is.
std::string faultOf(int fd, const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return ownerFault(st);
  if (shareModesTrusted && showsModesOfItsOwn(fd)) return {};
  const bool others = (st.st_mode & S_IWOTH) != 0;
  const bool groupMayWrite = (st.st_mode & S_IWGRP) != 0 && groupHoldsOthers(st.st_gid);
  if (!others && !groupMayWrite) return {};
  // A sticky directory keeps the accounts that may write it from each
  // other's names; every name walked through it is checked for its owner.
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) return {};
  std::string how = "mode " + modeText(st.st_mode);
  if (!others) {
    const group* entry = ::getgrgid(st.st_gid);
    how +=
        ", group " + (entry != nullptr ? std::string(entry->gr_name) : std::to_string(st.st_gid));
  }
  return "can be written by other accounts (" + how + ")";
}

std::string currentDirectoryText() {
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) != nullptr) return cwd.data();
  return ".";
}

// One walk of one path: the directory reached so far, as a descriptor and
// as the sysop would name it, and the names still to go.
class Walk {
 public:
  Walk(const std::string& path, TrustedPart part) : path_(path), part_(part) {}

  void run() {
    checkOpenableName(path_);
    startAt(path_);
    while (!names_.empty()) {
      std::string name = std::move(names_.front());
      names_.pop_front();
      if (name.empty() || name == ".") continue;
      if (names_.empty() || onlyDotsLeft()) {
        if (!leaf(name)) return;
      } else if (!directory(name)) {
        return;
      }
    }
  }

 private:
  // Starts (again) at the root or at the current directory, with the names
  // of `path`, before whatever names are still to go.
  void startAt(const std::string& path) {
    const bool absolute = !path.empty() && path[0] == '/';
    here_ = Descriptor(openDirectoryAt(AT_FDCWD, absolute ? "/" : "."));
    shown_ = absolute ? "/" : "";
    if (here_.get() < 0) failWithErrno("examine", absolute ? "/" : currentDirectoryText(), errno);
    checkDirectory();
    std::deque<std::string> names;
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t slash = path.find('/', start);
      const std::size_t end = slash == std::string::npos ? path.size() : slash;
      names.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    names.insert(names.end(), names_.begin(), names_.end());
    names_ = std::move(names);
  }

  bool onlyDotsLeft() const {
    for (const std::string& name : names_) {
      if (!name.empty() && name != ".") return false;
    }
    return true;
  }

  // The directory reached so far, as a stop line names it.
  std::string shownHere() const { return shown_.empty() ? currentDirectoryText() : shown_; }

  std::string shownWith(const std::string& name) const {
    if (shown_.empty()) return name;
    return shown_ == "/" ? "/" + name : shown_ + "/" + name;
  }

  [[noreturn]] void untrusted(const std::string& what, const std::string& fault) const {
    throw UntrustedPath("cannot use " + pathAsLookedUp(path_) + ": " + shownName(what) + " " +
                        fault);
  }

  void checkDirectory() const {
    struct stat st {};
    if (::fstat(here_.get(), &st) != 0) failWithErrno("examine", shownName(shownHere()), errno);
    if (const std::string fault = faultOf(here_.get(), st); !fault.empty()) {
      untrusted(shownHere(), fault);
    }
  }

  // A symbolic link at `name` in the directory reached: followed when it is
  // the run's account's or root's, its target walked from here (or from
  // the root) before the names still to go. False when it is another
  // account's, which `refuse` says is a fault of the walk's, or else of the
  // opening.
  bool followLink(const std::string& name, const struct stat& link, bool refuse) {
    if (link.st_uid != ::geteuid() && link.st_uid != 0) {
      if (refuse) untrusted(shownWith(name), "is a symbolic link that " + ownerFault(link));
      return false;
    }
    if (++hops_ > kLinkHops) failWithErrno("examine", pathAsLookedUp(path_), ELOOP);
    std::vector<char> target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    const ssize_t n = ::readlinkat(here_.get(), name.c_str(), target.data(), target.size());
    if (n < 0) failWithErrno("examine", pathAsLookedUp(shownWith(name)), errno);
    const std::string next(target.data(), static_cast<std::size_t>(n));
    if (next.empty()) return false;
    if (next[0] == '/') {
      startAt(next);
      return true;
    }
    std::deque<std::string> names;
    for (std::size_t start = 0; start <= next.size();) {
      const std::size_t slash = next.find('/', start);
      const std::size_t end = slash == std::string::npos ? next.size() : slash;
      names.push_back(next.substr(start, end - start));
      start = end + 1;
    }
    names.insert(names.end(), names_.begin(), names_.end());
    names_ = std::move(names);
    return true;
  }

  // One directory on the way; false when the walk ends here (nothing of
  // that name: the opening says so).
  bool directory(const std::string& name) {
    const int fd = openDirectoryAt(here_.get(), name.c_str());
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT) return false;
      struct stat st {};
      if ((error == ENOTDIR || error == ELOOP) &&
          ::fstatat(here_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode)) {
        return followLink(name, st, true);
      }
      // No directory: the opening says why.
      if (error == ENOTDIR) return false;
      failWithErrno("examine", pathAsLookedUp(shownWith(name)), error);
    }
    here_ = Descriptor(fd);
    shown_ = shownWith(name);
    checkDirectory();
    return true;
  }

  // The last name: a link to follow, or the file itself (for
  // kFileAndDirectories). False when the walk ends. A name that cannot be
  // looked at is left to the opening, which says why in its own words.
  bool leaf(const std::string& name) {
    struct stat st {};
    if (::fstatat(here_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Another account's link is the opening's to refuse, in its own words.
    if (S_ISLNK(st.st_mode)) return followLink(name, st, false);
    // A path that names a directory: the directory is checked.
    if (S_ISDIR(st.st_mode)) {
      directory(name);
      return false;
    }
    if (part_ == TrustedPart::kDirectories) return false;
    // Looked at in a trusted directory: only the run's account or root can
    // put another file under the name before the opening.
    if (const std::string fault = faultOf(here_.get(), st); !fault.empty()) {
      untrusted(shownWith(name), fault);
    }
    return false;
  }

  std::string path_;
  TrustedPart part_;
  Descriptor here_{-1};
  std::string shown_;
  std::deque<std::string> names_;
  int hops_ = 0;
};

}  // namespace

void requireTrustedPath(const std::string& path, TrustedPart part) { Walk(path, part).run(); }

std::optional<std::string> untrustedReason(const std::string& path, TrustedPart part) {
  try {
    Walk(path, part).run();
  } catch (const UntrustedPath& untrusted) {
    return std::string(untrusted.what());
  }
  return std::nullopt;
}

void trustShareModes() { shareModesTrusted = true; }

std::optional<std::string> actForDirectoryOwner(const std::string& directory) {
  if (::geteuid() != 0) return std::nullopt;
  const Descriptor dir(openDirectoryAt(AT_FDCWD, directory.c_str()));
  struct stat st {};
  if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) {
    failWithErrno("examine", pathAsLookedUp(directory), errno);
  }
  if (st.st_uid == 0) return std::nullopt;
  const std::string shown = directory == "." ? currentDirectoryText() : directory;
  const passwd* account = ::getpwuid(st.st_uid);
  if (account == nullptr) {
    throw RunFailure("cannot run for the owner of " + shownName(shown) + ": uid " +
                     std::to_string(st.st_uid) +
                     " names no account here; run talvenor as the board's own account");
  }
  const std::string name = account->pw_name;
  const gid_t primaryGroup = account->pw_gid;
  const auto fail = [&](int error) {
    throw RunFailure("cannot run as " + shownName(name) + ", the owner of " + shownName(shown) +
                     ": " + std::strerror(error));
  };
  // Groups first, the user last: once the user is changed, nothing else may
  // be. The superuser's setuid changes all three user ids, for good.
  if (::initgroups(name.c_str(), primaryGroup) != 0 || ::setgid(primaryGroup) != 0 ||
      ::setuid(st.st_uid) != 0) {
    fail(errno);
  }
  if (::geteuid() != st.st_uid || ::getegid() != primaryGroup || ::setuid(0) == 0) fail(EPERM);
  return name;
}

}  // namespace talvenor::platform
