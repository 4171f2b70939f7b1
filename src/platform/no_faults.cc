// The fault seam as the programs a board runs have it: no operation fails
// but by the system's own doing. A test build links its fault plan in its
// place (see test_seams.h); keep this file to this one definition.

#include "platform/test_seams.h"

namespace talvenor::platform {

int plannedFault(FileOperation) { return 0; }

}  // namespace talvenor::platform
