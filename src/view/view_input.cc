#include "view/view_input.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "platform/platform.h"
#include "platform/run_failure.h"

namespace talvenor::view {
namespace {

// `size` the bytes it was found to have, or 0 when it gave more than the
// bound as it was read.
[[noreturn]] void failOverBound(const std::string& name, std::uint64_t size) {
  const std::string bound = std::to_string(kMaxInputBytes) + " bytes (64 MB)";
  throw RunFailure("cannot read " + name + ": it " +
                   (size > 0 ? "is " + std::to_string(size) + " bytes, more than the "
                             : std::string("holds more than the ")) +
                   bound + " that a bulletin or history may hold");
}

}  // namespace

std::string inputName(const std::string& path) {
  return path == kStandardInputName ? "standard input" : path;
}

std::string readViewInput(const std::string& path) {
  if (path == kStandardInputName) {
    std::string bytes = platform::readStdinUpTo(kMaxInputBytes);
    if (bytes.size() > kMaxInputBytes) failOverBound("standard input", 0);
    return bytes;
  }
  platform::File file = platform::File::open(path, platform::File::Mode::kReadRegular);
  const std::uint64_t size = file.size();
  if (size > kMaxInputBytes) {
    failOverBound(platform::pathAsLookedUp(path), size);
  }
  // A file that grows while it is read is still read no further.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size) + 1);
  std::size_t got = 0;
  for (std::size_t n; got < kMaxInputBytes + 1; got += n) {
    if (got == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kMaxInputBytes + 1));
    n = file.read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
  }
  if (got > kMaxInputBytes) failOverBound(platform::pathAsLookedUp(path), 0);
  bytes.resize(got);
  file.close();
  return bytes;
}

bool outputIsInput(const std::string& input, const std::string& output) {
  if (input == kStandardInputName || output.empty()) return false;
  std::error_code error;
  // A missing output is no file yet, so it cannot be the input.
  return std::filesystem::equivalent(platform::nativePath(input), platform::nativePath(output),
                                     error) &&
         !error;
}

}  // namespace talvenor::view
