#pragma once

// Replacing a file in one step: readers see the old file or the new one,
// never a part, and the renames are made durable with as few directory
// flushes as their order allows. One file per system implements it
// (replacement_posix.cc, replacement_windows.cc; replacement_sweep.cc
// the sweep of leftovers they share).

#include <string>

#include "platform/file.h"
#include "platform/run_failure.h"

namespace talvenor::platform {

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

  // Whether the new content is flushed to disk before the rename. A hint,
  // which the next run checks before it trusts it and can do without, may
  // skip that flush: after a power failure it may then be found empty,
  // partial or zeroed under its name.
  enum class Content { kFlushed, kHint };

  File& file() { return file_; }
  // Flushes the new content to disk (unless it is a hint), renames it over
  // the target and flushes the directory; ReplacementNotFlushed when only
  // that last step fails.
  void commit(Content content = Content::kFlushed);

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

}  // namespace talvenor::platform
