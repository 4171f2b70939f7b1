/*
 * Reads files into memory under a bound, the path functions built on readUpTo, which loops until
 * the limit or a read of 0 bytes.
 */
#include "textio/whole_file.h"

#include <algorithm>
#include <cstdint>

#include "platform/paths.h"
#include "platform/run_failure.h"

namespace talvenor {

std::string readUpTo(platform::File& file, std::size_t limit) {
  const std::uint64_t size = file.size();
  // The byte beyond the size gives the read that finds the end some room: a 10-byte file with
  // limit 100 gets 11 bytes and no growth.
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, limit)), '\0');
  std::size_t got = 0;
  while (got < limit) {
    if (got == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit));
    const std::size_t n = file.read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

std::string readFileUpTo(const std::string& path, std::size_t limit, platform::File::Mode mode) {
  platform::File file = platform::File::open(path, mode);
  std::string bytes = readUpTo(file, limit);
  file.close();
  return bytes;
}

std::string readSmallFile(const std::string& path, std::size_t maxBytes,
                          platform::File::Mode mode) {
  // With maxBytes 100, getting 101 bytes proves the file too long.
  std::string bytes = readFileUpTo(path, maxBytes + 1, mode);
  if (bytes.size() > maxBytes) {
    throw RunFailure("cannot read " + platform::pathAsLookedUp(path) + ": it holds more than " +
                     std::to_string(maxBytes) + " bytes");
  }
  return bytes;
}

}  // namespace talvenor
