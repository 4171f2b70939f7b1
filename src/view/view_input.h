#pragma once

// The one file talvenor-view reads, a bulletin or a history: a regular file
// by name, or standard input given as "-". A FIFO or a device by name is
// refused at once (it may never end, or never begin), and no input is read
// past kMaxInputBytes: a board's bulletin or history is a few kilobytes,
// so anything near the bound is no such file.

#include <cstddef>
#include <string>

namespace talvenor::view {

inline constexpr std::size_t kMaxInputBytes = std::size_t{64} * 1024 * 1024;

// The name that stands for standard input on the command line.
inline constexpr const char* kStandardInputName = "-";

// How failures name the input: "standard input" for "-", else the path.
std::string inputName(const std::string& path);

// The whole input. A file larger than the bound fails before a byte of it
// is read; standard input fails once it has given more than the bound.
std::string readViewInput(const std::string& path);

// True when `output` names the file `input` names (the same file, through
// a link or another spelling of its path): writing it would replace the
// input before it was read.
bool outputIsInput(const std::string& input, const std::string& output);

}  // namespace talvenor::view
