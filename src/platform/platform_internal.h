#pragma once

// What the system files of the platform layer share among themselves (and
// with their tests), beyond platform.h: the rest of the program never calls
// these.

#include <string>

#include "platform/platform.h"

namespace talvenor::platform {

// Replaces `to` by a byte-for-byte copy of `from` in one step, as
// copyFileReplacingOrWarn does, but throws what stops the copy.
void copyFileReplacing(const std::string& from, const std::string& to);

// Every system's file layer calls this just before each operation: it counts
// the operation and returns the errno to fail it with, or 0 to go ahead. A
// failed operation is not made (except a close, which still releases the
// handle).
int plannedFault(FileOperation operation);

}  // namespace talvenor::platform
