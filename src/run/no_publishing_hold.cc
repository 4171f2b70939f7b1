// The program a board runs publishes without a hold (see run_seams.h).

#include "run/run_seams.h"

namespace talvenor {

void beforePublishing() {}

}  // namespace talvenor
