#pragma once

#include <functional>
#include <string>

namespace talvenor {

// Where a stage reports what it could not do without stopping the run (a
// copy that could not be made). Never used for a failure.
using WarningSink = std::function<void(const std::string&)>;

}  // namespace talvenor
