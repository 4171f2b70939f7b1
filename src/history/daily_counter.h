#pragma once

// count.dat: the date of the last run and the number of runs on that date.
// Every run counts one call; the first run of a new date starts again at 1.

#include <string>

#include "board/work_files.h"
#include "platform/clock.h"

namespace talvenor {

class DailyCounter {
 public:
  // Reads and rewrites the counter file; returns the daily count. The file
  // is replaced in one step, so it is never left half-written.
  static float countThisCall(platform::Clock& clock,
                             const std::string& path = SharedFiles::kCounter);

  // The two halves of that, for a run that replaces the history between
  // them. The count after `calls` more calls today, from the counter file,
  // which is left as it is:
  static float countAfter(platform::Clock& clock, float calls,
                          const std::string& path = SharedFiles::kCounter);
  // Replaces the counter file by today's date and `count`.
  static void store(platform::Clock& clock, float count,
                    const std::string& path = SharedFiles::kCounter);
};

}  // namespace talvenor
