#pragma once

// Everything talvenor asks of the operating system: files, exclusive use,
// atomic replacement, the console streams and the clock. One source file per
// operating system implements it (platform_posix.cc, platform_windows.cc).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_failure.h"
#include "platform/warning.h"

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
    // The same as kRead (the caller log's name for it).
    kReadRegular,
    // A file the run wrote itself (kCreateFresh), read only: read back
    // through the descriptor the run wrote it with, so that whatever was
    // planted at its name since is never read. A name the run did not write
    // is opened as kRead but never through a symbolic link. On Windows,
    // where an open file's name stays taken after it is deleted, no handle
    // is kept: the name is opened, a link there refused, and the file read
    // only when it is still the one the run wrote (its volume and number).
    kReadOwn,
    // A new file of the run's own, written (and read back, see kReadOwn).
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
  void seek(std::uint64_t position);
  void truncate(std::uint64_t size);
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

// A replacement that took place, but whose directory could not be flushed
// to disk afterwards: readers see the new file, a power failure may bring
// the old one back.
class ReplacementNotFlushed : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// A new file that takes the place of `target` in one step when committed:
// readers see the old content or the new, never a part. It is written in the
// target's directory (through a symbolic link at `target`, to the link's
// target) and keeps the old file's permission bits, and its owner and group
// where the process may set them (the superuser may set both; another
// account the group, when it is one of its own). An old file whose owner is
// neither the run's account, nor root, nor the owner of its directory (one
// another account planted) keeps none of these: the new file is made as if
// there were no old one. The constructor fails, leaving nothing behind, when
// the target exists and is no regular file (a device such as /dev/null, a
// FIFO, a directory), when its attributes cannot be read, and when the bits,
// owner or group cannot be set. Without a commit, the destructor removes the
// new file and the old file stays as it was.
class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& target);
  ReplacementFile(ReplacementFile&&) noexcept = default;
  ReplacementFile& operator=(ReplacementFile&&) noexcept = default;
  ~ReplacementFile();

  File& file() { return file_; }
  // Flushes the new content to disk, renames it over the target and flushes
  // the directory; ReplacementNotFlushed when only that last step fails.
  void commit();

 private:
  std::string target_;
  std::string tempPath_;
  File file_;
  bool committed_ = false;
};

// While one of these is alive, a committed replacement's rename is made
// durable later, by flushing its directory once for all the renames into
// it: at flushHeld() and when the last one ends (a stop included). A rename
// that must be on disk before a later one is flushed between the two.
// Where renames need no directory flush (Windows) both do nothing.
class DirectoryFlushes {
 public:
  DirectoryFlushes();
  ~DirectoryFlushes();
  DirectoryFlushes(const DirectoryFlushes&) = delete;
  DirectoryFlushes& operator=(const DirectoryFlushes&) = delete;

  static void flushHeld();
};

// A lock between processes that the operating system drops when the
// process ends, however it ends.
//
// On POSIX systems a lock taken by another account would hold off every
// run, and any account that may open a file may lock it (a read-only open
// takes a read lock, or flock). So the lock file is one only the board's
// account may open: created mode 0600 (0660 in a set-group-ID board
// directory of one of the run's groups, where the board's nodes share one
// group), owned by the board directory's owner when root creates it. One
// that other accounts could open is told to `warn` and closed to them; a
// lock that no run holds (a read lock: runs take write locks only, or any
// lock on a file other accounts may write) makes the run put a new lock
// file in its place, one step at a time with every other run, and take that.
class ProcessLock {
 public:
  // Waits up to `timeoutSeconds` for the lock on `path` (created when
  // missing). Throws RunFailure when it stays held.
  static ProcessLock acquire(const std::string& path, double timeoutSeconds,
                             const WarningSink& warn = {});
  // One try, no wait: nothing when another process holds it.
  static std::optional<ProcessLock> tryAcquire(const std::string& path,
                                               const WarningSink& warn = {});
  // Whether another process holds the lock on `path`, looked at without
  // creating the file or taking the lock (see File::runLockHeldElsewhere);
  // false when there is no such file.
  static bool heldElsewhere(const std::string& path);
  ProcessLock(ProcessLock&&) noexcept = default;
  ProcessLock& operator=(ProcessLock&&) noexcept = default;

 private:
  explicit ProcessLock(File file) : file_(std::move(file)) {}
  // One try; `warned` keeps a wait's warnings to one.
  static std::optional<ProcessLock> tryTake(const std::string& path, const WarningSink& warn,
                                            bool& warned);
  File file_;
};

// Replaces `to` by a byte-for-byte copy of `from`, a work file of the run's
// own (read as File::Mode::kReadOwn), in one step (see ReplacementFile): a
// reader of `to` sees the old file or the new one. The run does not examine
// the outcome: a copy that cannot be made is told to `warn` as
// `consequence` and the reason, and the run goes on as if it had been made.
// True when it was made. A copy that was made but not flushed is no copy
// left unmade: ReplacementNotFlushed goes on to the caller.
bool copyFileReplacingOrWarn(const std::string& from, const std::string& to,
                             const WarningSink& warn, std::string_view consequence);

// How a failure names `path`: a relative path with the directory it was
// looked up in ("count.dat in /bbs/lastcall"), so that a run started in the
// wrong directory says so; an absolute path as it is.
std::string pathAsLookedUp(const std::string& path);

// The kind of file system that holds `directory`, as the system names it
// ("ext2/ext3/ext4", "nfs", "fuse", "smb2"; on Windows "NTFS on a network
// drive"), or its number when the name is not known here; empty when the
// system cannot say.
std::string fileSystemType(const std::string& directory);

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

// The process's arguments after the program's name, as bytes. On Windows
// they come from the wide command line, as UTF-8, so that nativePath gives
// back exactly the names that were typed.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Sets up the process so that no signal from a closed output stream, a
// file-size limit or a terminal's job control ends or stops it: the write
// fails or goes through instead (a stop line), and the exit status stays 0.
void prepareProcess();

// The usage's words that differ by system. On Windows "/?" asks for the
// usage too, and the sysop's manual is README.TXT beside the program; on
// other systems "/?" is a path like any other (no switch: empty) and the
// manual is the manual page.
std::string_view helpSwitch();
std::string_view manualName();

// The value of the environment variable `name`, empty when it is not set.
std::string environmentValue(const char* name);

// The process's standard streams.
bool stdoutIsTerminal();
// Whether standard output is the null device, which keeps nothing written
// to it: a run need not write its screens there at all.
bool stdoutIsNullDevice();
// Whether the terminal on standard output shows every UTF-8 character
// whatever the locale says: a Windows console, which is written in UTF-16.
// Elsewhere the locale tells.
bool terminalTakesUtf8();
// The console: a stream that takes nothing (a closed pipe, a full disk) is
// not the run's failure, so these never report. Nor does one that takes no
// bytes for kConsoleWaitSeconds (a stopped terminal, a pipe nobody reads)
// hold the run: it goes on without the console, keeping what it writes up to
// a bound (the oldest screens beyond it are left out, and a warning at the
// end says how many bytes), and at the process's end waits as long again for
// the console to take what was kept.
inline constexpr double kConsoleWaitSeconds = 5.0;
void writeStdout(std::string_view bytes);
void writeStderr(std::string_view bytes);
// The same for a large block of standard output that its writer has no
// further use for: the bytes are taken over rather than copied, and
// `block` comes back empty, with room of its own to fill again.
void writeStdoutBlock(std::string& block);
// The console wait, for the tests' program.
void setConsoleWait(double seconds);
// For a program whose output is its product (the viewer): writes all of
// `bytes` to standard output or throws a RunFailure ("cannot write standard
// output: ..." with the system's reason).
void writeStdoutOrFail(std::string_view bytes);
// Standard input to its end, but never more than `limit` bytes and one, so
// that a reader learns the input is over `limit` without taking all of it.
// A failing read throws a RunFailure ("cannot read standard input: ...").
std::string readStdinUpTo(std::size_t limit);

// The fault seam: tests make the n-th file operation of a process fail with a
// chosen errno, as a full disk or a failing device would, and count the
// operations of a clean run. The program a board runs never sets a plan.
enum class FileOperation {
  kOpen,           // opening or creating a file (also the new file of a replacement)
  kRead,           // one read call
  kWrite,          // one write call
  kSync,           // flushing a file to disk
  kRename,         // the rename that commits a replacement
  kClose,          // an explicit close (not the one of a destructor)
  kLock,           // taking exclusive use
  kSetAttributes,  // giving a new file the old one's bits, owner and group
  kExamine,        // reading a file's or a link's attributes (stat, lstat, fstat)
  kSyncDirectory,  // flushing a directory to disk after a rename in it
  kRemove          // deleting a file
};
inline constexpr int kFileOperationKinds = 11;

struct FaultPlan {
  FileOperation operation = FileOperation::kOpen;
  long occurrence = 0;  // counting from 1; 0 fails nothing
  int error = 0;        // the errno the operation fails with
};

// Replaces the plan and starts every count again at 0.
void setFaultPlan(const FaultPlan& plan);
// How many operations of that kind the process has made since the last plan.
long fileOperationCount(FileOperation operation);

}  // namespace talvenor::platform
