// The process's environment, on every system.

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace talvenor::platform {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace talvenor::platform
