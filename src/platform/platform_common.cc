// What every concern of the platform layer shares on every system: the
// lines its failures are told in, and the names no system can open.

#include <cmath>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/platform_internal.h"
#include "platform/run_failure.h"

namespace talvenor::platform {

// Turns failures of the platform layer into exceptions whose text is one finished line. An errno
// or a wrong kind of file becomes a reason passed to failOperation, while a missing file, a
// refused link and an unusable name throw directly.
void failOperation(const char* operation, const std::string& shown, const std::string& reason) {
  throw RunFailure(std::string("cannot ") + operation + " " + shown + ": " + reason);
}

// Takes the error as a value, so a caller can save errno before cleanup calls overwrite it.
void failWithErrno(const char* operation, const std::string& shown, int error) {
  failOperation(operation, shown, std::strerror(error));
}

// MissingFile derives from RunFailure, so a handler that treats absence differently must come
// before one for RunFailure.
void failMissing(const std::string& path, const std::string& reason) {
  throw MissingFile("cannot open " + pathAsLookedUp(path) + ": " + reason);
}

void failNotRegular(const char* operation, const std::string& path, const char* kind) {
  failOperation(operation, shownName(path), std::string("it is ") + kind + ", not a regular file");
}

void failLinkNotFollowed(const std::string& path) {
  throw RunFailure("cannot open " + shownName(path) +
                   ": it is a symbolic link, which is not followed here");
}

void checkOpenableName(const std::string& path) {
  if (path.empty()) throw RunFailure("cannot open a file with an empty name");
  if (path.find('\0') != std::string::npos) {
    throw RunFailure("cannot open " + shownName(path) + ": the name holds a NUL byte");
  }
}

std::string secondsText(double seconds) {
  // Rounding to whole tenths first carries correctly: 0.96 becomes 10 tenths and prints "1
  // seconds", while 0.5 becomes 5 and prints "0.5 seconds".
  const long tenths = std::lround(seconds * 10);
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " seconds";
}

}  // namespace talvenor::platform
