// What the files of every system share: an open file's moves and its
// closing, exclusive use, a read to the end, and the look that tells a
// file from none.

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/platform_internal.h"
#include "platform/run_failure.h"

namespace talvenor::platform {

bool fileExists(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code error;
  const auto status = std::filesystem::status(nativePath(path), error);
  // "No such file" (also a directory on the way that is a file) is a
  // status of its own; an error is a failure to look.
  if (error && status.type() != std::filesystem::file_type::not_found) {
    throw RunFailure("cannot examine " + pathAsLookedUp(path) + ": " + error.message());
  }
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) closeHandleQuietly(handle_);
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (isOpen()) closeHandleQuietly(handle_);
}

File File::openForExclusiveUse(const std::string& path, Mode mode) {
  File file = open(path, mode);
  if (!file.tryLockExclusive()) {
    throw RunFailure("cannot open " + shownName(path) + ": it is in use by another process");
  }
  return file;
}

std::string File::readToEnd(std::size_t piece) {
  std::string bytes;
  std::vector<char> buffer(piece);
  for (std::size_t n; (n = read(buffer.data(), buffer.size())) > 0;) bytes.append(buffer.data(), n);
  return bytes;
}

}  // namespace talvenor::platform
