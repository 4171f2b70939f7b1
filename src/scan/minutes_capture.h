#pragma once

// Sets the minutes on line from columns 21 to 23 of a minutes line: the
// text goes out as one print-form line and comes back as one list-input
// number, so the value is exactly what that reading gives.

#include <optional>
#include <string>
#include <string_view>

#include "board/caller_record.h"

namespace talvenor {

class MinutesCapture {
 public:
  explicit MinutesCapture(std::string tiFile) : tiFile_(std::move(tiFile)) {}

  // Sets `minutes` of the call from the minutes line. When the minutes text
  // gives no number, gives back what is wrong with the line and leaves
  // `minutes` as it was; a ti file that cannot be written, read or deleted
  // throws RunFailure.
  [[nodiscard]] std::optional<std::string> capture(std::string_view line, CallerRecord& call);

  // A failed read-back leaves the ti file behind, as a stop would find it;
  // a scan that goes on past the line removes it with this.
  void removeLeftTiFile();

 private:
  struct ReadBack {
    float value = 0.0f;
    bool noNumber = false;  // the text gives no number
  };
  ReadBack readBackFromFile(std::string_view minutesText);
  ReadBack readBackFromMemory(std::string_view minutesText) const;

  std::string tiFile_;
  bool fileRoundTripDone_ = false;
  bool tiFileLeft_ = false;
};

}  // namespace talvenor
