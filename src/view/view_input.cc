/*
 * Reads one bounded input, a named file or standard input, either whole into a string or by ranges
 * through a ByteSource. A file's size is checked when it is opened and its bytes are counted again
 * as they arrive, since it may grow in between; both checks end in failOverBound. A ViewSource
 * keeps the file open, or holds the bytes of standard input, and the sources it hands out borrow
 * from it, so it must outlive them and not be moved meanwhile.
 */
#include "view/view_input.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "platform/console_streams.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/run_failure.h"
#include "textio/whole_file.h"

namespace talvenor::view {
namespace {

// `size` the bytes it was found to have, or 0 when it gave more than the
// bound as it was read.
[[noreturn]] void failOverBound(const std::string& name, std::uint64_t size) {
  // The "(64 MB)" is written by hand beside the computed number, so it has to change along with
  // kMaxInputBytes.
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
  const std::size_t most = kMaxInputBytes;
  if (path == kStandardInputName) {
    std::string bytes = platform::readStdinUpTo(most);
    if (bytes.size() > most) failOverBound("standard input", 0);
    return bytes;
  }
  platform::File file = platform::File::open(path, platform::File::Mode::kReadInput);
  const std::uint64_t size = file.size();
  if (size > most) {
    failOverBound(platform::pathAsLookedUp(path), size);
  }
  // A file that grows while it is read is still read no further.
  std::string bytes = readUpTo(file, most + 1);
  // Asking for one byte more than the bound tells a file at the bound from one that grew: 67108864
  // bytes pass, 67108865 fail.
  if (bytes.size() > most) failOverBound(platform::pathAsLookedUp(path), 0);
  file.close();
  return bytes;
}

namespace {

constexpr std::size_t kFetchBytes = 64 * 1024;

// Holds references to the ViewSource's file and name, and seeks before each read, so its own at_
// decides the place and not where the file was left.
class FileRange : public ByteSource {
 public:
  FileRange(platform::File& file, const std::string& name, std::uint64_t from, std::uint64_t to)
      : file_(file), name_(name), at_(from), to_(to) {}
  std::size_t fetch(char* buffer, std::size_t n) override {
    // One byte past the bound is enough to know the file grew past it.
    const std::uint64_t stop = std::min<std::uint64_t>(to_, kMaxInputBytes + 1);
    // Covers an empty or reversed range as well as a finished one; 0 tells the reader there is no
    // more.
    if (at_ >= stop) return 0;
    file_.seek(at_);
    const std::size_t got =
        file_.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(n, stop - at_)));
    at_ += got;
    if (at_ > kMaxInputBytes) failOverBound(platform::pathAsLookedUp(name_), 0);
    return got;
  }

 private:
  platform::File& file_;
  const std::string& name_;
  std::uint64_t at_;
  std::uint64_t to_;
};

class HeldRange : public ByteSource {
 public:
  HeldRange(std::string_view bytes) : bytes_(bytes) {}
  std::size_t fetch(char* buffer, std::size_t n) override {
    // Once the view is used up this is 0, which ends the reading.
    const std::size_t count = std::min(n, bytes_.size());
    std::copy_n(bytes_.data(), count, buffer);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

ViewSource ViewSource::open(const std::string& path) {
  ViewSource source;
  source.name_ = inputName(path);
  if (path == kStandardInputName) {
    source.held_ = readViewInput(path);
    return source;
  }
  source.file_ = platform::File::open(path, platform::File::Mode::kReadInput);
  const std::uint64_t size = source.file_.size();
  if (size > kMaxInputBytes) failOverBound(platform::pathAsLookedUp(path), size);
  // Set only for a named file; for standard input it stays false, and read() then serves held_.
  source.isFile_ = true;
  return source;
}

std::unique_ptr<ByteSource> ViewSource::read(std::uint64_t from, std::uint64_t to) {
  if (isFile_) return std::make_unique<FileRange>(file_, name_, from, to);
  const std::string_view held(held_);
  // Both ends are clamped before the subtraction: with 10 bytes held, [4, kToTheEnd) gives 4 to
  // 10, and [8, 3) gives length 0 instead of wrapping round.
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(from, held.size()));
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(to, held.size()));
  return std::make_unique<HeldRange>(held.substr(start, end > start ? end - start : 0));
}

InputChannel ViewSource::channel(std::uint64_t from, std::uint64_t to) {
  return InputChannel::fromSource(read(from, to), name_, kFetchBytes);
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
