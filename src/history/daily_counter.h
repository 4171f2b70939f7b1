#pragma once

// count.dat: the day counted and the number of calls counted on it. A run
// counts into the later of its own date and the stored one, so the day
// only moves forward: a run whose clock is behind (a slow clock, a node in
// a time zone behind) counts into the stored day and keeps its date; a
// later date starts the day again.
//
// Dates are compared as "MM-DD-YYYY", by year, then month, then day. A
// stored date of any other form (a two-digit year, the "0" of a new
// board's file) is no day: the run starts again with its own date.

#include <string>

#include "board/counter_file.h"
#include "board/work_files.h"

namespace talvenor {

class DailyCounter {
 public:
  // What count.dat holds.
  using Stored = CounterFile;

  // The counter file as it is, left so.
  static Stored read(const std::string& path = SharedFiles::kCounter);
  // The day a run on `runDate` ("MM-DD-YYYY") counts into.
  static std::string countingDay(const Stored& stored, const std::string& runDate);
  // The count after `calls` more calls on `day`, one by one as runs after
  // each would count them.
  static float countAfter(const Stored& stored, const std::string& day, int calls);
  // Replaces the counter file by `day` and `count`.
  static void store(const std::string& day, float count,
                    const std::string& path = SharedFiles::kCounter);
};

}  // namespace talvenor
