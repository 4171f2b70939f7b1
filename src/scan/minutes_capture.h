#pragma once

// Sets the minutes on line from columns 21 to 23 of a minutes line: the
// text, as one print-form line, read back as one list-input number, so the
// value is exactly what that reading gives. The line is the ti file's: a
// run that stops while its number cannot be read leaves it there.

#include <optional>
#include <string>
#include <string_view>

#include "board/caller_record.h"
#include "board/work_files.h"

namespace talvenor {

class MinutesCapture {
 public:
  // `record`: where a stop finds the ti file; none for a scan that keeps
  // no stop record.
  explicit MinutesCapture(StopRecord* record) : record_(record) {}

  // Sets `minutes` of the call from the minutes line. When the minutes text
  // gives no number, gives back what is wrong with the line and leaves
  // `minutes` as it was, and the line in the ti file of a stop from here
  // on; a ti file's name that cannot be cleared throws RunFailure.
  [[nodiscard]] std::optional<std::string> capture(std::string_view line, CallerRecord& call);

  // A failed read-back leaves the line in the ti file of a stop; a scan
  // that goes on past the line takes it out with this.
  void removeLeftTiFile();

 private:
  struct ReadBack {
    float value = 0.0f;
    bool noNumber = false;  // the text gives no number
  };
  ReadBack readBackFirst(std::string_view minutesText);
  ReadBack readBackFromMemory(std::string_view minutesText) const;

  StopRecord* record_;
  bool firstReadBackDone_ = false;
  bool tiFileLeft_ = false;
};

}  // namespace talvenor
