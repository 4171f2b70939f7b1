#pragma once

// Files: an open file, read, written, flushed and locked, failures that
// name it, and the tests of a name that tell a file from none. One file per
// system implements it (file_posix.cc, file_windows.cc; file_common.cc what
// they share).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/run_failure.h"

namespace talvenor::platform {

// An open file. Failures throw RunFailure with the path, the operation and
// the system's reason. The destructor closes without throwing.
class File {
 public:
  // Every mode opens the name once and then checks what it opened: reading
  // takes only a regular file (a FIFO, a device, a socket fails at once,
  // without waiting for a writer or reading a byte of it), and a symbolic
  // link is followed only where the mode allows, link by link, each checked
  // on the link itself (the owner rule of kRead).
  enum class Mode {
    // An existing regular file, read only. A symbolic link is followed only
    // when it belongs to the run's own account, to root, or to the owner of
    // the directory it stands in.
    kRead,
    // A file another program writes for this one to read (a board's caller
    // log, a bulletin or a history handed to the viewer), read as kRead.
    // Where the system opens no directory as a file (Windows), a directory
    // at its name is told as what it is, "it is a directory, not a regular
    // file", as a device or a pipe is; kRead gives the system's reason
    // there, as every mode does elsewhere.
    kReadInput,
    // A new file of the run's own, written (a work file a stopped run leaves).
    // Whatever stands at the path (a file, a symbolic link, a device,
    // another account's file) is removed first, then the file is created
    // exclusively, never through a symbolic link, so nothing outside it is
    // ever written. A leftover that cannot be removed (a directory, an entry
    // the run may not delete) fails.
    kCreateFresh,
    // A regular file created when missing, content kept, read and write;
    // never through a symbolic link, so nothing is created outside the
    // directory named.
    kReadWriteCreate
  };

  // Throws MissingFile when no file of that name exists, RunFailure for any
  // other failure.
  static File open(const std::string& path, Mode mode);
  // Opened and taken for exclusive use (tryLockExclusive), or a failure
  // "cannot open PATH: it is in use by another process".
  static File openForExclusiveUse(const std::string& path, Mode mode);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return handle_ >= 0; }
  const std::string& path() const { return path_; }

  // Reads up to n bytes; 0 means the physical end of the file.
  std::size_t read(char* buffer, std::size_t n);
  // The rest of the file, read `piece` bytes at a time.
  std::string readToEnd(std::size_t piece);
  // Writes all n bytes or throws (a short write is a full disk).
  void writeAll(const char* data, std::size_t n);
  std::uint64_t size();
  // When the file was last written, as its file system tells it: on a share
  // the file server's clock, not this machine's.
  std::chrono::system_clock::time_point modified();
  void seek(std::uint64_t position);
  void sync();
  // Advisory exclusive use between processes, dropped by the operating
  // system when the file is closed or the process ends. False when another
  // process holds it.
  bool tryLockExclusive();
  // The run's lock: exclusive use of the whole file as a file server sees
  // it, for nodes on other machines that share the directory. On POSIX an
  // open-file-description record lock, which NFS and the Linux SMB client
  // pass to the server; like tryLockExclusive it belongs to this open file,
  // is refused to another open of the file (in this process too) and is
  // dropped when the file is closed or the process ends. The file must be
  // open for writing. False when another process holds it.
  bool tryLockForRun();
  // Whether another process holds the run's lock on this file, found
  // without taking it where the system can tell (the record lock's own
  // test); where the lock is flock, by a shared lock taken and dropped at
  // once. The file may be open for reading only.
  bool runLockHeldElsewhere();
  void close();

 private:
  friend class ReplacementFile;
  friend class ProcessLock;
  File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  [[noreturn]] void fail(const char* operation) const;

  // A file descriptor, or a Windows HANDLE; -1 when closed.
  std::intptr_t handle_ = -1;
  std::string path_;
};

// The failure of an opening that found no file of that name ("no such
// file"), the one failure that tells a file is missing: any other failure to
// look at a file says nothing about whether it exists.
class MissingFile : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// True when a file (no directory) stands at `path`; false when nothing of
// that name exists. Any other failure to look (a disk error, a directory
// that may not be searched) is a RunFailure, never taken for "missing".
bool fileExists(const std::string& path);
// Deletes a file; a missing file is a failure.
void removeFile(const std::string& path);
// Clears `path` for a new file of the run's own (File::Mode::kCreateFresh)
// without making one: whatever stands there is removed, and what that
// creation could not clear (a directory, an entry the run may not delete)
// fails as it would. Nothing at the name is no failure.
void clearForNewFile(const std::string& path);

}  // namespace talvenor::platform
