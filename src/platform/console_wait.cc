// The console wait as the programs a board runs have it. A test build links
// a wait of its own in its place (see test_seams.h); keep this file to this
// one definition.

#include "platform/console_streams.h"
#include "platform/test_seams.h"

namespace talvenor::platform {

double consoleWaitSeconds() { return kConsoleWaitSeconds; }

}  // namespace talvenor::platform
