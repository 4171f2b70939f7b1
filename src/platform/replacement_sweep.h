#pragma once

// What every system's file of the platform layer shares about the new files
// of replacements, beyond replacement.h.

#include <string>

namespace talvenor::platform {

// The new file of a replacement is named "." + the target's name + this +
// six random characters: distinct enough that no file of the sysop's is
// ever taken for one.
inline constexpr const char* kReplacementMark = ".talvenor-";

// Removes the leftovers of earlier replacements of `target` in its
// directory: regular files named exactly like `ours` (the replacement in
// progress, which stays) that are old enough to be a killed run's.
void removeStaleReplacements(const std::string& target, const std::string& ours);

// While a run holds them (from the start of its DirectoryFlushes to its
// end), each directory is listed once, at its first sweep: later sweeps
// there look only at the leftovers that listing found. A leftover is old
// enough to sweep ten minutes after it was written, so one a later sweep
// may remove was already listed (unless the run has lasted that long), and
// each sweep removes what a listing of its own would have found.
void holdSweepListings();
void releaseSweepListings();

}  // namespace talvenor::platform
