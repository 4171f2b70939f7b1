// The program a board runs waits WatchedRunPlan's quiet (see run_seams.h).

#include "run/run_seams.h"
#include "run/watched_run.h"

namespace talvenor {

int watchQuietMilliseconds() { return WatchedRunPlan{}.quietMilliseconds; }

}  // namespace talvenor
