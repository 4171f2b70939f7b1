#pragma once

// The one file talvenor-view reads, a bulletin or a history: a regular file
// by name, or standard input given as "-". A FIFO or a device by name is
// refused at once (it may never end, or never begin), and no input is read
// past kMaxInputBytes: a board's bulletin or history is a few kilobytes,
// so anything near the bound is no such file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"
#include "textio/input_channel.h"

namespace talvenor::view {

inline constexpr std::size_t kMaxInputBytes = std::size_t{64} * 1024 * 1024;

// The name that stands for standard input on the command line.
inline constexpr const char* kStandardInputName = "-";

// How failures name the input: "standard input" for "-", else the path.
std::string inputName(const std::string& path);

// The whole input. A file larger than the bound fails before a byte of it
// is read; standard input fails once it has given more than the bound.
std::string readViewInput(const std::string& path);

// The input, for an output that reads it more than once without holding
// it: a file is read again from the descriptor it was opened with, whatever
// its name has come to name since. Standard input is held (within the
// same bound), as it cannot be read twice.
class ViewSource {
 public:
  static constexpr std::uint64_t kToTheEnd = UINT64_MAX;

  // Fails as readViewInput does on a file larger than the bound.
  static ViewSource open(const std::string& path);

  // How failures name it.
  const std::string& name() const { return name_; }
  // Its bytes [from, to), to its end at most; a file found to hold more
  // than the bound fails as readViewInput does. One reading at a time.
  std::unique_ptr<ByteSource> read(std::uint64_t from = 0, std::uint64_t to = kToTheEnd);
  // A channel over the same bytes, as the history's readers take them.
  InputChannel channel(std::uint64_t from = 0, std::uint64_t to = kToTheEnd);

 private:
  std::string name_;
  bool isFile_ = false;
  platform::File file_;
  std::string held_;
};

// True when `output` names the file `input` names (the same file, through
// a link or another spelling of its path): writing it would replace the
// input before it was read.
bool outputIsInput(const std::string& input, const std::string& output);

}  // namespace talvenor::view
