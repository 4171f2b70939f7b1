#pragma once

// The run layer's two seams for the tests' builds of the program: each is a
// function the layer calls and defines in a file of its own
// (no_publishing_hold.cc, watch_quiet.cc). A test build links its own
// definition as an object of the program (tests/run_hold_setting.cc),
// ahead of the layer's library, whose file of that name then never enters
// the program. The program a board runs gets the layer's: no hold, and the
// quiet of WatchedRunPlan. Only the run layer's sources and the tests
// include this.

namespace talvenor {

// Called just before the bulletin is published; the layer's own returns at
// once.
void beforePublishing();

// How long a run with --on-change waits for the caller log to stay as it
// is, in milliseconds; the layer's own is WatchedRunPlan's.
int watchQuietMilliseconds();

}  // namespace talvenor
