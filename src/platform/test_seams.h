#pragma once

// The platform layer's two seams for the tests' builds of the programs:
// each is a function the layer calls and defines in a file of its own
// (no_faults.cc, console_wait.cc). A test build links its own definition as
// an object of the program (tests/fault_plan.cc, tests/console_wait.cc),
// ahead of the layer's library, whose file of that name then never enters
// the program. The programs a board runs get the layer's: no fault, and the
// console wait of kConsoleWaitSeconds. Only the platform's system files and
// the tests include this.

namespace talvenor::platform {

// The file operations the system files count, each just before it is made.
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

// Called just before each file operation: the errno to fail it with, or 0
// to go ahead. A failed operation is not made (except a close, which still
// releases the handle). The layer's own gives 0 always.
int plannedFault(FileOperation operation);

// How long the console may take no bytes before a run goes on without it,
// and waits at its end for it to take what was kept. The layer's own is
// kConsoleWaitSeconds.
double consoleWaitSeconds();

}  // namespace talvenor::platform
