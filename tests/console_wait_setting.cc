// The console wait of the tests' program, in place of the platform's own
// (see platform/test_seams.h): TALVENOR_TEST_CONSOLE_WAIT, in seconds, or
// the wait of a board's run when it is not set, so that a test of a console
// that takes no bytes waits a fraction of a second, not the real wait twice.

#include <cstdlib>

#include "platform/console_streams.h"
#include "platform/test_seams.h"

namespace talvenor::platform {

double consoleWaitSeconds() {
  const char* wait = std::getenv("TALVENOR_TEST_CONSOLE_WAIT");
  return wait != nullptr ? std::atof(wait) : kConsoleWaitSeconds;
}

}  // namespace talvenor::platform
