#pragma once

#include <stdexcept>
#include <string>

namespace talvenor {

// The one way a run ends early. It carries one line saying what failed:
// which file, which operation, and the system's reason. Only the run driver
// catches it.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace talvenor
