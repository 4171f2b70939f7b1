#pragma once

// A small file read whole (a layout, a publication list, a history or a
// bulletin to render), never past a bound: a file that claims more, or
// grows while it is read, is read no further than the bound.

#include <cstddef>
#include <string>

#include "platform/file.h"

namespace talvenor {

// Up to `limit` bytes of `file` from where it stands: room for as much as
// the file holds and one byte more, grown only when it grows while it is
// read.
std::string readUpTo(platform::File& file, std::size_t limit);

// The same of the file at `path`, opened by `mode`'s rules and closed.
std::string readFileUpTo(const std::string& path, std::size_t limit,
                         platform::File::Mode mode = platform::File::Mode::kRead);

// The file at `path` whole, refused when it holds more than `maxBytes`
// ("cannot read PATH: it holds more than N bytes"); one byte over is all
// that is read of such a file.
std::string readSmallFile(const std::string& path, std::size_t maxBytes,
                          platform::File::Mode mode = platform::File::Mode::kRead);

}  // namespace talvenor
