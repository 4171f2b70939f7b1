#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace talvenor {

// A file name as a message line shows it: in double quotes when it is empty
// or holds a space or a TAB, so that the sysop sees where it begins and
// ends; as it is otherwise.
inline std::string shownName(const std::string& name) {
  if (name.empty() || name.find_first_of(" \t") != std::string::npos) return '"' + name + '"';
  return name;
}

// The place of a failure in a file of lines, as every stop line and warning
// names it: "NAME line N", with NAME as the message shows the file.
inline std::string linePlace(std::string_view shownFile, int line) {
  return std::string(shownFile) + " line " + std::to_string(line);
}

// The one way a run ends early. It carries one line saying what failed:
// which file (and line, where it has lines), which operation, and the
// system's reason. The program prints the line as the run's stop. A step
// that goes on after a failure (a copy or a publication left unmade, a
// problem --check finds) catches it and tells the line as a warning or a
// finding; a reader of a file of lines may catch it to put the line's place
// before the reason.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& what) : std::runtime_error(what), reason_(what) {}
  // A failure at `place` ("count.dat line 2"): "place: reason".
  RunFailure(const std::string& place, const std::string& reason)
      : std::runtime_error(place + ": " + reason), reason_(reason) {}

  // What failed, without the place.
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace talvenor
