#pragma once

// count.dat, for both programs: the day counted and the number of calls
// counted on it, two lines ended by CR LF, the date as "MM-DD-YYYY" and the
// count as a print-form number. A sysop writes the first one by hand, with
// whatever editor is at hand, so it is read as meant: an LF ends a line
// too, and a UTF-8 byte-order mark is dropped.

#include <string>

namespace talvenor {

struct CounterFile {
  std::string date;
  float count = 0.0f;

  // Throws platform::MissingFile when there is none, RunFailure when it
  // cannot be read or holds fewer than the two fields.
  static CounterFile read(const std::string& path);
  // Replaces the file at `path` in one step, so it is never left
  // half-written.
  static void store(const std::string& path, const std::string& date, float count);
  // The count of `date`: the stored one when the file's date is that one,
  // else none yet.
  float countOn(const std::string& day) const;
};

}  // namespace talvenor
