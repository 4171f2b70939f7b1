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

#include "board/work_files.h"
#include "platform/clock.h"

namespace talvenor {

class DailyCounter {
 public:
  // What count.dat holds.
  struct Stored {
    std::string date;
    float count = 0.0f;
  };

  // Reads and rewrites the counter file; returns the daily count. The file
  // is replaced in one step, so it is never left half-written.
  static float countThisCall(platform::Clock& clock,
                             const std::string& path = SharedFiles::kCounter);

  // The steps of that, for a run that replaces the history between them.
  // The counter file as it is, left so:
  static Stored read(const std::string& path = SharedFiles::kCounter);
  // The day a run on `runDate` ("MM-DD-YYYY") counts into.
  static std::string countingDay(const Stored& stored, const std::string& runDate);
  // The count after `calls` more calls on `day`.
  static float countAfter(const Stored& stored, const std::string& day, float calls);
  // Replaces the counter file by `day` and `count`.
  static void store(const std::string& day, float count,
                    const std::string& path = SharedFiles::kCounter);
};

}  // namespace talvenor
